# The settings dialog: its procedure and the dialog manager, driven through the real widgets on
# the offscreen platform, and end to end under Xvfb.
if(COSMORIA_WITH_QT)
  # Qt wants a private runtime folder; one in the build tree keeps the tests quiet.
  set(dialog_runtime ${CMAKE_CURRENT_BINARY_DIR}/dialog-runtime)
  file(MAKE_DIRECTORY ${dialog_runtime})
  file(CHMOD ${dialog_runtime} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

  add_executable(dialog_tests ${CMAKE_CURRENT_SOURCE_DIR}/dialog/dialog_test.cpp)
  target_link_libraries(dialog_tests PRIVATE cosmoria_registered_qt Qt6::Test)
  set_target_properties(dialog_tests PROPERTIES AUTOMOC ON)
  # Each test function makes its own XDG_CONFIG_HOME; the one here only keeps a stray write
  # away from the user's folder.
  add_test(NAME dialog COMMAND dialog_tests)
  set_tests_properties(dialog PROPERTIES LABELS "dialog"
    ENVIRONMENT "${COSMORIA_TEST_OFFSCREEN};XDG_RUNTIME_DIR=${dialog_runtime};XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/dialog-config")

  add_executable(dialog_picture ${CMAKE_CURRENT_SOURCE_DIR}/dialog/dialog_picture.cpp)
  target_link_libraries(dialog_picture PRIVATE cosmoria_registered_qt)
endif()

# End to end under Xvfb: the built program's /c, worked with xdotool; the saver's screenshot is
# counted by the display tests' xwd_check.
if(COSMORIA_WITH_QT AND TARGET PkgConfig::XCB)
  # A slow disk for the save that is killed part-way, and for bench/save.sh.
  add_library(e2e_slow_sync MODULE ${CMAKE_CURRENT_SOURCE_DIR}/e2e/slow_sync.cpp)
  target_link_libraries(e2e_slow_sync PRIVATE ${CMAKE_DL_LIBS})
  # The screen as the server holds it, for a box over its dialog (counted by png_check).
  add_executable(e2e_root_shot ${CMAKE_CURRENT_SOURCE_DIR}/e2e/root_shot.cpp)
  target_link_libraries(e2e_root_shot PRIVATE PkgConfig::XCB)
  # The killed save is one case per point of the kill (after 0, 1 or 2 flushes), side by side.
  foreach(case settings_saved_by_keys_and_clicks owned_by_the_focused_window a_failed_save_is_told no_display
      saver_uses_what_was_saved killed_during_a_slow_save.0 killed_during_a_slow_save.1 killed_during_a_slow_save.2
      signal_cancels saver_message_box xscreensaver_line)
    string(REPLACE "." ";" command ${case})
    add_test(NAME dialog.e2e.${case} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/dialog_test.sh ${command})
    set_tests_properties(dialog.e2e.${case} PROPERTIES
      LABELS e2e TIMEOUT 90
      ENVIRONMENT "COSMORIA=$<TARGET_FILE:cosmoria>;XWD_CHECK=$<TARGET_FILE:e2e_xwd_check>;SLOW_SYNC=$<TARGET_FILE:e2e_slow_sync>;ROOT_SHOT=$<TARGET_FILE:e2e_root_shot>;PNG_CHECK=$<TARGET_FILE:png_check>")
  endforeach()
endif()
