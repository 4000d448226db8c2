# Tests of the installed tree: `cmake --install` into a fresh prefix, then the files in their
# places, the desktop entry, manual page and AppStream file validated, the Debian package
# checked with lintian, and the installed program's command line
# and X11 saver-daemon mode checked against its manual page.
include(${CMAKE_SOURCE_DIR}/cmake/install_options.cmake)
if(COSMORIA_WITH_QT)
  # A prefix other than /usr/local, with a blank in it, so quoting and prefix faults show.
  set(install_prefix "${CMAKE_CURRENT_BINARY_DIR}/installed tree/opt")
  set(install_script "${CMAKE_CURRENT_SOURCE_DIR}/install/installed_tree.sh")
  if(COSMORIA_INSTALL_SAVER_LINK)
    set(install_saver_dir "${COSMORIA_SAVER_DIR}")
  else()
    set(install_saver_dir "")
  endif()
  string(REPLACE ";" " " install_icon_sizes "${COSMORIA_ICON_SIZES}")
  set(install_environment
    "ICON_SIZES=${install_icon_sizes}"
    "SAVER_DIR=${install_saver_dir}"
    "USER_UNIT_DIR=${COSMORIA_USER_UNIT_DIR}"
    "XDG_RUNTIME_DIR=${CMAKE_CURRENT_BINARY_DIR}/install-runtime"
    "GIF_CHECK=$<TARGET_FILE:gif_check>"
    "${COSMORIA_TEST_OFFSCREEN}")
  file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/install-runtime")
  file(CHMOD "${CMAKE_CURRENT_BINARY_DIR}/install-runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

  set(install_checks install layout destdir render usage manual desktop metainfo package status settings_options unit
    unit_verify)
  # The saver-daemon run borrows the display tests' window maker and screenshot check
  # (tests/display.cmake builds them under the same condition).
  if(TARGET PkgConfig::XCB)
    list(APPEND install_checks saver xscreensaver_config)
    list(APPEND install_environment
      "PARENT_WINDOW=$<TARGET_FILE:e2e_parent_window>" "XWD_CHECK=$<TARGET_FILE:e2e_xwd_check>")
  endif()

  foreach(check ${install_checks})
    add_test(NAME install.${check}
      COMMAND bash "${install_script}" ${check} "${CMAKE_BINARY_DIR}" "${install_prefix}" "${CMAKE_SOURCE_DIR}")
    set_tests_properties(install.${check} PROPERTIES
      ENVIRONMENT "${install_environment}" TIMEOUT 120 LABELS install)
    if(check STREQUAL "install")
      set_tests_properties(install.${check} PROPERTIES
        FIXTURES_SETUP installed_tree RESOURCE_LOCK cosmoria_install_manifest)
    else()
      set_tests_properties(install.${check} PROPERTIES FIXTURES_REQUIRED installed_tree)
    endif()
  endforeach()
  # Where systemd's own tool is missing.
  set_tests_properties(install.unit_verify PROPERTIES SKIP_RETURN_CODE 77)
  # The installed tree under the real saver daemons (root only: skipped otherwise).
  if(TARGET PkgConfig::XCB)
    add_test(NAME install.fetch_xscreensaver
      COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/install/fetch_xscreensaver.sh" "${CMAKE_BINARY_DIR}/xscreensaver-daemon")
    set_tests_properties(install.fetch_xscreensaver PROPERTIES
      FIXTURES_SETUP xscreensaver_daemon TIMEOUT 120 LABELS install)
    foreach(daemon mate xscreensaver xscreensaver_settings xscreensaver_add xscreensaver_dialog)
      add_test(NAME install.daemon.${daemon}
        COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/install/daemon_test.sh" ${daemon} "${install_prefix}"
          "${CMAKE_BINARY_DIR}/xscreensaver-daemon/tree")
      set_tests_properties(install.daemon.${daemon} PROPERTIES
        ENVIRONMENT "XWD_CHECK=$<TARGET_FILE:e2e_xwd_check>" TIMEOUT 90 LABELS "install;daemon"
        SKIP_RETURN_CODE 77 FIXTURES_REQUIRED installed_tree)
    endforeach()
    set_tests_properties(install.daemon.xscreensaver install.daemon.xscreensaver_settings install.daemon.xscreensaver_add
      install.daemon.xscreensaver_dialog PROPERTIES
      FIXTURES_REQUIRED "installed_tree;xscreensaver_daemon")
    # The same tests where their namespaces cannot be made: skipped, not failed.
    add_test(NAME install.daemon.chroot_skip
      COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/install/chroot_skip.sh" "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}"
        "${install_prefix}" "${CMAKE_BINARY_DIR}/xscreensaver-daemon/tree")
    set_tests_properties(install.daemon.chroot_skip PROPERTIES
      ENVIRONMENT "XWD_CHECK=$<TARGET_FILE:e2e_xwd_check>" TIMEOUT 60 LABELS "install;daemon"
      SKIP_RETURN_CODE 77 FIXTURES_REQUIRED "installed_tree;xscreensaver_daemon")
  endif()

  # cmake --install rewrites the build tree's install_manifest.txt: one install at a time.
  set_tests_properties(install.destdir install.package PROPERTIES RESOURCE_LOCK cosmoria_install_manifest)
  # cpack strips, checks its dependencies and lintian reads the whole package.
  set_tests_properties(install.package PROPERTIES TIMEOUT 300)
endif()
