# Installation into the usual places under CMAKE_INSTALL_PREFIX, and the Debian package.
#
#   bin/cosmoria                                   the saver program (no toolkit)
#   libexec/cosmoria/cosmoria-qt                   the toolkit program: the settings dialog,
#                                                  the render, message boxes (Qt)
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
#   share/metainfo/cosmoria.metainfo.xml           AppStream: what software centres show
#   share/doc/cosmoria/copyright                   the copyright and licence, machine-readable
#   lib/systemd/user/cosmoria-idle.service         the idle watch as a systemd user service
#                                                  (cosmoria --idle 600)
include(${CMAKE_CURRENT_LIST_DIR}/install_options.cmake)

# The release's date, in the AppStream file and the Debian changelog (in the form each wants).
set(COSMORIA_RELEASE_DATE 2026-12-22)
set(COSMORIA_RELEASE_DATE_RFC2822 "Tue, 22 Dec 2026 00:00:00 +0000")
# The licence, in the copyright file and the AppStream file: LICENSE at the checkout's top, its
# copyright line and the licence's text under it. The AppStream file names it by its SPDX id,
# Debian's copyright file by Debian's name for it (the MIT licence is Expat there: "MIT" names
# several texts).
set(COSMORIA_LICENSE_SPDX MIT CACHE STRING "SPDX id of the licence LICENSE holds")
if(COSMORIA_LICENSE_SPDX STREQUAL "MIT")
  set(COSMORIA_LICENSE_DEBIAN Expat)
else()
  set(COSMORIA_LICENSE_DEBIAN "${COSMORIA_LICENSE_SPDX}")
endif()
file(READ "${CMAKE_SOURCE_DIR}/LICENSE" license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/LICENSE")
if(NOT license MATCHES "^Copyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE does not begin with its copyright line, a blank line and the licence")
endif()
set(COSMORIA_COPYRIGHT "${CMAKE_MATCH_1}")
# The text as a paragraph of Debian's copyright format: each line indented, a blank one as " .".
string(REGEX REPLACE "\n\n" "\n.\n" license_text "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " COSMORIA_LICENSE_TEXT " ${license_text}")
string(REGEX REPLACE " *<.*" "" COSMORIA_MAINTAINER_NAME "${COSMORIA_MAINTAINER}")
# The AppStream id: the homepage's host name backwards (cosmoria.example.org gives
# org.example.cosmoria), as AppStream asks of a desktop application.
string(REGEX REPLACE "^[a-z]+://([^/:]+).*" "\\1" homepage_host "${PROJECT_HOMEPAGE_URL}")
string(REPLACE "." ";" homepage_labels "${homepage_host}")
list(REVERSE homepage_labels)
list(JOIN homepage_labels "." COSMORIA_APPSTREAM_ID)

if(COSMORIA_WITH_QT)
  install(TARGETS cosmoria RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Found by the saver program relative to itself (platform/host/toolkit_calls.cpp), never in $PATH.
  install(TARGETS cosmoria-qt RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/cosmoria)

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

  # Made at install time, for the prefix installed into (cmake/manual_page.cmake).
  install(CODE "
    set(COSMORIA_MANUAL_SOURCE [[${CMAKE_SOURCE_DIR}/data/cosmoria.1.in]])
    set(COSMORIA_MANUAL_OUTPUT [[${CMAKE_BINARY_DIR}/manual/cosmoria.1]])
    set(COSMORIA_MANUAL_LIBEXECDIR [[${CMAKE_INSTALL_LIBEXECDIR}]])
    set(COSMORIA_MANUAL_USER_UNIT_DIR [[${COSMORIA_USER_UNIT_DIR}]])
    set(PROJECT_VERSION [[${PROJECT_VERSION}]])
    include([[${CMAKE_SOURCE_DIR}/cmake/manual_page.cmake]])")
  install(FILES "${CMAKE_BINARY_DIR}/manual/cosmoria.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

  # Made at install time too: its ExecStart names the installed program (cmake/user_unit.cmake).
  install(CODE "
    set(COSMORIA_UNIT_SOURCE [[${CMAKE_SOURCE_DIR}/data/systemd/cosmoria-idle.service.in]])
    set(COSMORIA_UNIT_OUTPUT [[${CMAKE_BINARY_DIR}/systemd/cosmoria-idle.service]])
    set(COSMORIA_UNIT_BINDIR [[${CMAKE_INSTALL_BINDIR}]])
    include([[${CMAKE_SOURCE_DIR}/cmake/user_unit.cmake]])")
  install(FILES "${CMAKE_BINARY_DIR}/systemd/cosmoria-idle.service" DESTINATION "${COSMORIA_USER_UNIT_DIR}")

  configure_file("${CMAKE_SOURCE_DIR}/data/cosmoria.metainfo.xml.in" "${CMAKE_BINARY_DIR}/cosmoria.metainfo.xml" @ONLY)
  install(FILES "${CMAKE_BINARY_DIR}/cosmoria.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
  configure_file("${CMAKE_SOURCE_DIR}/data/copyright.in" "${CMAKE_BINARY_DIR}/copyright" @ONLY)
  install(FILES "${CMAKE_BINARY_DIR}/copyright" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
endif()

# The Debian package (scripts/package): `cpack -G DEB` in the build folder. Its maintainer and
# homepage are the project's (CMakeLists.txt).
set(CPACK_PACKAGE_NAME cosmoria)
set(CPACK_PACKAGE_VENDOR "${COSMORIA_MAINTAINER_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${COSMORIA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screen saver of colliding galaxies")
# Lines of at most 80 characters, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION [=[
While the machine is idle, up to eight disks of stars fly into one another
under their mutual gravity and tear each other apart, drawn as single
coloured pixels on black.
.
Cosmoria runs full screen, as a preview inside a given window, or under the
X11 saver daemons xscreensaver and mate-screensaver, whose settings panels can
set it. Its settings dialog sets the speed, the number of galaxies,
wrap-around, trails and screen clearing.]=])
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Stripping, the compressed manual page and the Debian changelog are done on cpack's staged tree
# (cmake/package_stage.cmake), so that `cmake --install` keeps the plain files.
set(CPACK_STRIP_FILES OFF)
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/package_stage.cmake")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
configure_file("${CMAKE_SOURCE_DIR}/data/debian/changelog.in" "${CMAKE_BINARY_DIR}/changelog.Debian" @ONLY)
set(CPACK_COSMORIA_CHANGELOG "${CMAKE_BINARY_DIR}/changelog.Debian")
set(CPACK_COSMORIA_SOURCE_DIR "${CMAKE_SOURCE_DIR}")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are what dpkg-shlibdeps finds the installed program linked against, and
# libsystemd0, which the processes that talk D-Bus load themselves (platform/display/sd_bus_calls.h)
# and shlibdeps cannot see: 243 gave sd_bus_object_vtable_format, the newest of its symbols loaded.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsystemd0 (>= 243)")
# The toolkit's Wayland plugin: without it the settings dialog needs X11 (the saver draws on
# Wayland itself).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")
include(CPack)
