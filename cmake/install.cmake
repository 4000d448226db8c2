# Installation into the usual places under CMAKE_INSTALL_PREFIX, and the Debian package.
#
#   bin/cosmoria                                   the program
#   libexec/xscreensaver/cosmoria                  a relative symbolic link to it, where X11
#                                                  saver daemons look for their savers
#   share/applications/cosmoria.desktop            menu entry: the settings dialog
#   share/applications/screensavers/cosmoria.desktop
#                                                  the saver for mate-screensaver (and daemons
#                                                  that look the same way): Exec=cosmoria -root
#   share/xscreensaver/config/cosmoria.xml         description and controls for xscreensaver's
#                                                  settings program
#   share/icons/hicolor/NxN/apps/cosmoria.png      icon 100, enlarged without smoothing
#   share/man/man1/cosmoria.1                      the manual page
include(${CMAKE_CURRENT_LIST_DIR}/install_options.cmake)

if(COSMORIA_WITH_QT)
  install(TARGETS cosmoria RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # A link rather than a copy: one program to update, and a daemon starting it by that path runs
  # exactly what bin/cosmoria runs. Relative, so it holds under any prefix, DESTDIR or package
  # staging folder.
  if(COSMORIA_INSTALL_SAVER_LINK)
    if(IS_ABSOLUTE "${COSMORIA_SAVER_DIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
      set(saver_target "${CMAKE_INSTALL_FULL_BINDIR}/cosmoria")
    else()
      file(RELATIVE_PATH saver_target "/${COSMORIA_SAVER_DIR}" "/${CMAKE_INSTALL_BINDIR}/cosmoria")
    endif()
    set(saver_link "${CMAKE_BINARY_DIR}/install-links/cosmoria")
    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/install-links")
    file(CREATE_LINK "${saver_target}" "${saver_link}" SYMBOLIC)
    install(FILES "${saver_link}" DESTINATION "${COSMORIA_SAVER_DIR}")
  endif()

  # Icon 100 as PNG files for the desktop's icon theme. Until the icon exists the rest installs.
  add_executable(cosmoria_icon_png tools/icon_png.cpp)
  target_link_libraries(cosmoria_icon_png PRIVATE Qt6::Gui)
  set(icon_source "${CMAKE_SOURCE_DIR}/program/res/icon100.xpm")
  if(EXISTS "${icon_source}")
    set(icon_files)
    foreach(size ${COSMORIA_ICON_SIZES})
      set(icon_dir "${CMAKE_BINARY_DIR}/icons/${size}x${size}")
      add_custom_command(OUTPUT "${icon_dir}/cosmoria.png"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${icon_dir}"
        COMMAND cosmoria_icon_png "${icon_source}" "${icon_dir}/cosmoria.png" ${size}
        DEPENDS cosmoria_icon_png "${icon_source}"
        COMMENT "Icon at ${size}x${size}"
        VERBATIM)
      list(APPEND icon_files "${icon_dir}/cosmoria.png")
      install(FILES "${icon_dir}/cosmoria.png"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
    endforeach()
    add_custom_target(cosmoria_icons ALL DEPENDS ${icon_files})
  else()
    message(WARNING "program/res/icon100.xpm is not there yet: the icons are neither built nor installed")
  endif()

  install(FILES "${CMAKE_SOURCE_DIR}/data/cosmoria.desktop"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
  # A separate entry: the menu entry's Exec opens the dialog, a saver daemon's must run the saver.
  install(FILES "${CMAKE_SOURCE_DIR}/data/screensavers/cosmoria.desktop"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/applications/screensavers")
  install(FILES "${CMAKE_SOURCE_DIR}/data/cosmoria.xml"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/xscreensaver/config")

  configure_file("${CMAKE_SOURCE_DIR}/data/cosmoria.1.in" "${CMAKE_BINARY_DIR}/cosmoria.1" @ONLY)
  install(FILES "${CMAKE_BINARY_DIR}/cosmoria.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endif()

# The Debian package (scripts/package): `cpack -G DEB` in the build folder.
set(COSMORIA_PACKAGE_CONTACT "Cosmoria developers <cosmoria@example.invalid>" CACHE STRING
  "Maintainer field of the Debian package")
set(CPACK_PACKAGE_NAME cosmoria)
set(CPACK_PACKAGE_VENDOR "Cosmoria developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${COSMORIA_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screen saver of colliding galaxies")
set(CPACK_PACKAGE_DESCRIPTION
  "While the machine is idle, up to eight disks of stars fly into one another under their mutual gravity and tear each other apart, drawn as single coloured pixels on black. Runs full screen, as a preview inside a given window, or under the X11 saver daemons xscreensaver and mate-screensaver, whose settings panels can set it, and has a settings dialog for speed, galaxy count, wrap-around, trails and screen clearing.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are what dpkg-shlibdeps finds the installed program linked against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The toolkit's Wayland plugin: without it the full-screen saver and the dialog need X11.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")
include(CPack)
