# The idle watch (cosmoria --idle) end to end on Xvfb with a session bus of its own.
if(TARGET PkgConfig::XCB AND TARGET e2e_xwd_check)
  foreach(case idle_x11_cycle idle_second_watch idle_x11_inhibited idle_x11_name_taken_over idle_x11_released idle_x11_activity idle_x11_locked
      idle_x11_logind_locked idle_x11_session_inhibited idle_x11_without_sd_bus
      idle_beside_mate idle_beside_xscreensaver idle_server_saver_warned idle_no_display)
    add_test(NAME idle.e2e.${case}
      COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/idle_test.sh ${case})
    set_tests_properties(idle.e2e.${case} PROPERTIES
      ENVIRONMENT "COSMORIA=$<TARGET_FILE:cosmoria>;XWD_CHECK=$<TARGET_FILE:e2e_xwd_check>;XSCREENSAVER_TREE=${CMAKE_BINARY_DIR}/xscreensaver-daemon/tree;PARTIAL_LIBSYSTEMD=$<TARGET_FILE:partial_libsystemd>"
      LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 120)
  endforeach()
  set_tests_properties(idle.e2e.idle_beside_xscreensaver PROPERTIES FIXTURES_REQUIRED xscreensaver_daemon)
endif()
