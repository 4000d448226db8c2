# The display host: its pure pieces run in unit_tests (tests/unit/display_*_test.cpp); here the
# backend on Qt's offscreen platform, and the built saver program end to end under Xvfb (label
# e2e).
if(COSMORIA_WITH_QT)
  add_executable(display_backend_test display/backend_test.cpp)
  target_link_libraries(display_backend_test PRIVATE cosmoria_registered_qt Qt6::Test GTest::gtest)
  gtest_discover_tests(display_backend_test DISCOVERY_TIMEOUT 60 PROPERTIES
    ENVIRONMENT "${COSMORIA_TEST_OFFSCREEN};XDG_RUNTIME_DIR=${CMAKE_CURRENT_BINARY_DIR}/display-runtime")
endif()

# The saver program alone draws these (a build without Qt has them too, the sanitized one among
# them).
if(TARGET cosmoria AND TARGET PkgConfig::XCB)
  add_executable(e2e_parent_window e2e/parent_window.cpp)
  target_link_libraries(e2e_parent_window PRIVATE PkgConfig::XCB)
  add_executable(e2e_xwd_check e2e/xwd_check.cpp)
  target_link_libraries(e2e_xwd_check PRIVATE cosmoria_registered)
  add_executable(e2e_present_check e2e/present_check.cpp)
  target_link_libraries(e2e_present_check PRIVATE cosmoria_registered cosmoria_x11 PkgConfig::XCB)
  add_executable(e2e_silent_socket e2e/silent_socket.cpp)

  set(display_e2e_cases
    fullscreen_shows_stars fullscreen_stays_on_top unsupported_visual fullscreen_ends_on_input fullscreen_ends_on_signal
    preview_draws_inside_and_survives_input preview_ends_with_parent preview_ends_on_signal
    preview_bad_window_id root_uses_xscreensaver_window no_display presents_pixel_exact
    monitors_each_own_scene monitors_input_ends_all monitors_span background_on_root monitors_change_while_running
    monitors_failures_one_line crash_signals_act_at_once
    monitors_child_ended.fullscreen monitors_child_ended.root background_under_compositing_manager
    given_windows_on_two_monitors_differ preview_follows_parent_size no_session_bus_left libsystemd_not_mapped quiet_without_runtime_folder
    stars_follow_the_desktop_scale server_stopped.fullscreen server_stopped.root server_stopped.span
    server_stopped.root_span server_stopped.window_id)
  if(TARGET cosmoria_wayland)
    list(APPEND display_e2e_cases silent_wayland_compositor)
  endif()
  if(TARGET cosmoria-qt)
    # Its settings dialog (/c) is the toolkit program's.
    list(APPEND display_e2e_cases startup_display_killed)
  endif()
  if(NOT COSMORIA_SANITIZE)
    # Under an address-space limit, which the sanitizers' shadow memory (terabytes reserved at
    # start) cannot live within.
    list(APPEND display_e2e_cases preview_huge_window)
    # Rates: so many writes in a second while shown, which the sanitizers' slower ticks on a
    # busy machine need not reach.
    list(APPEND display_e2e_cases
      preview_pauses_while_covered.covered preview_pauses_while_covered.part preview_pauses_while_covered.unmapped)
  endif()
  # Sanitized, a case fails on any report of the sanitizers, from whichever of its processes.
  if(COSMORIA_SANITIZE)
    set(display_e2e_runner bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/sanitized_case.sh)
  else()
    set(display_e2e_runner bash)
  endif()
  # A case in parts (CASE.PART) runs one part per test, so that its parts go side by side.
  foreach(case ${display_e2e_cases})
    string(REPLACE "." ";" command ${case})
    add_test(NAME display.e2e.${case}
      COMMAND ${display_e2e_runner} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/display_test.sh ${command})
    set_tests_properties(display.e2e.${case} PROPERTIES
      LABELS e2e TIMEOUT 90
      ENVIRONMENT "COSMORIA=$<TARGET_FILE:cosmoria>;PARENT_WINDOW=$<TARGET_FILE:e2e_parent_window>;XWD_CHECK=$<TARGET_FILE:e2e_xwd_check>;PRESENT_CHECK=$<TARGET_FILE:e2e_present_check>;SILENT_SOCKET=$<TARGET_FILE:e2e_silent_socket>")
  endforeach()

  # Clear Screen on X11: the first scene over what the screen, a monitor or the given window showed.
  foreach(case fullscreen_over_the_desktop given_window_keeps_its_colour window_of_many_colours monitors_each_their_part
          unreadable_window_starts_black)
    add_test(NAME display.e2e.clear_screen.${case}
      COMMAND ${display_e2e_runner} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/clear_screen_test.sh ${case})
    set_tests_properties(display.e2e.clear_screen.${case} PROPERTIES
      LABELS e2e TIMEOUT 90
      ENVIRONMENT "COSMORIA=$<TARGET_FILE:cosmoria>;PARENT_WINDOW=$<TARGET_FILE:e2e_parent_window>;XWD_CHECK=$<TARGET_FILE:e2e_xwd_check>")
  endforeach()
  # One saver a session: a second of a kind ends quietly; the other kind, the monitors' scenes and
  # given windows never.
  foreach(case second_fullscreen_quiet second_background_quiet_fullscreen_over_it given_windows_never_stopped
          killed_saver_leaves_the_slot)
    add_test(NAME display.e2e.one_saver.${case}
      COMMAND ${display_e2e_runner} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/one_saver_test.sh ${case})
    set_tests_properties(display.e2e.one_saver.${case} PROPERTIES
      LABELS e2e TIMEOUT 90
      ENVIRONMENT "COSMORIA=$<TARGET_FILE:cosmoria>;PARENT_WINDOW=$<TARGET_FILE:e2e_parent_window>")
  endforeach()
  if(COSMORIA_SANITIZE)
    # These send SIGSEGV, SIGBUS and SIGFPE from outside and look for the signal's default
    # action; the address sanitizer would catch them as faults of its own and abort. It leaves
    # them to the process here, and watches memory as everywhere else.
    set_tests_properties(display.e2e.crash_signals_act_at_once display.e2e.monitors_child_ended.fullscreen
      PROPERTIES ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::handle_segv=0:handle_sigbus=0:handle_sigfpe=0")
  endif()
endif()

# Wayland: weston headless (its screenshots) and nested in Xvfb (xdotool's input).
if(COSMORIA_WITH_QT)
  foreach(case wayland_fullscreen_shows_stars wayland_ends_on_input wayland_dialog_and_x11_forms
          wayland_background_and_span_one_line chosen_platform_scale_one_line)
    add_test(NAME display.e2e.${case}
      COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/wayland_test.sh ${case})
    set_tests_properties(display.e2e.${case} PROPERTIES
      LABELS e2e TIMEOUT 90
      ENVIRONMENT "COSMORIA=$<TARGET_FILE:cosmoria>;PNG_LIT=$<TARGET_FILE:png_lit>")
  endforeach()
endif()

# The native Wayland output under sway headless (as the user nobody when run as root): a scene
# per output, outputs plugged in and removed (a nested sway), the background layer, scale 2, swayidle and keys.
if(COSMORIA_WITH_QT)
  # Counts in a picture: lit, of a colour, outside NxN blocks, differing, scaled (also the render's).
  add_executable(png_check e2e/png_check.cpp)
  target_link_libraries(png_check PRIVATE Qt6::Gui)
endif()
if(COSMORIA_WITH_QT AND TARGET cosmoria_wayland)
  foreach(case sway_outputs_each_own_scene sway_output_plugged_in sway_output_removed sway_background_layer
          sway_background_quiet sway_scale_blocks sway_output_scale_changed sway_compositor_gone sway_started_by_swayidle_ended_by_key
          sway_scene_ended_from_outside sway_fractional_beside_whole sway_damage_covers_changes)
    add_test(NAME display.e2e.${case}
      COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/sway_test.sh ${case})
    set_tests_properties(display.e2e.${case} PROPERTIES
      LABELS e2e TIMEOUT 90 SKIP_RETURN_CODE 77
      ENVIRONMENT "COSMORIA=$<TARGET_FILE:cosmoria>;PNG_CHECK=$<TARGET_FILE:png_check>")
  endforeach()
endif()

# The display system the session picks and one saver a session, under sway headless (and its
# Xwayland); swayidle's timeouts on time while the saver shows.
if(TARGET cosmoria_wayland)
  foreach(case sway_second_saver_quiet sway_swayidle_on_time sway_xwayland_root_one_line)
    add_test(NAME display.e2e.one_saver.${case}
      COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/sway_one_saver_test.sh ${case})
    set_tests_properties(display.e2e.one_saver.${case} PROPERTIES
      LABELS e2e TIMEOUT 90 SKIP_RETURN_CODE 77
      ENVIRONMENT "COSMORIA=$<TARGET_FILE:cosmoria>")
  endforeach()
endif()

# The native Wayland output under cage headless with two outputs (no viewporter; one size for the
# whole layout): stars on each, no scene started again.
if(COSMORIA_WITH_QT AND TARGET cosmoria_wayland)
  foreach(case cage_two_outputs)
    add_test(NAME display.e2e.${case}
      COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/cage_test.sh ${case})
    set_tests_properties(display.e2e.${case} PROPERTIES
      LABELS e2e TIMEOUT 90 SKIP_RETURN_CODE 77
      ENVIRONMENT "COSMORIA=$<TARGET_FILE:cosmoria>;PNG_CHECK=$<TARGET_FILE:png_check>")
  endforeach()
endif()

# The native Wayland output under mutter headless (as the user nobody when run as root): monitors
# at scales 1 and 2 side by side, a scale changed while it runs, a pointer nudged by one pixel;
# under gnome-shell headless, its Activities overview closed by the full-screen saver.
if(COSMORIA_WITH_QT AND TARGET cosmoria_wayland)
  foreach(case mutter_mixed_scales mutter_scale_changed mutter_pointer_nudge gnome_overview_closed)
    add_test(NAME display.e2e.${case}
      COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/mutter_test.sh ${case})
    set_tests_properties(display.e2e.${case} PROPERTIES
      LABELS e2e TIMEOUT 120 SKIP_RETURN_CODE 77
      ENVIRONMENT "COSMORIA=$<TARGET_FILE:cosmoria>;PNG_CHECK=$<TARGET_FILE:png_check>")
  endforeach()
endif()
