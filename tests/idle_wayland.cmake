# The idle watch (cosmoria --idle) end to end on Wayland: sway headless (KDE's idle protocol; an
# idle inhibitor held by a client keeps the saver away), weston (no idle protocol: one line), and
# mutter headless (GNOME's idle monitor on the session bus). Label e2e; a case skips (77) where
# its compositor or tools are missing.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(IDLE_TEST_WAYLAND QUIET IMPORTED_TARGET wayland-client)
  pkg_get_variable(IDLE_TEST_PROTOCOLS wayland-protocols pkgdatadir)
  pkg_get_variable(IDLE_TEST_SCANNER wayland-scanner wayland_scanner)
endif()

# A film player's idle inhibitor on a shown surface, for sway's case.
if(TARGET PkgConfig::IDLE_TEST_WAYLAND AND IDLE_TEST_PROTOCOLS AND IDLE_TEST_SCANNER)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/idle_inhibitor_protocols)
  file(MAKE_DIRECTORY ${generated})
  set(inhibitor_sources ${CMAKE_CURRENT_SOURCE_DIR}/e2e/idle_inhibitor.c)
  foreach(xml ${IDLE_TEST_PROTOCOLS}/stable/xdg-shell/xdg-shell.xml
          ${IDLE_TEST_PROTOCOLS}/unstable/idle-inhibit/idle-inhibit-unstable-v1.xml)
    get_filename_component(name ${xml} NAME_WE)
    add_custom_command(
      OUTPUT ${generated}/${name}-client-protocol.h ${generated}/${name}-protocol.c
      COMMAND ${IDLE_TEST_SCANNER} client-header ${xml} ${generated}/${name}-client-protocol.h
      COMMAND ${IDLE_TEST_SCANNER} private-code ${xml} ${generated}/${name}-protocol.c
      DEPENDS ${xml} VERBATIM)
    list(APPEND inhibitor_sources ${generated}/${name}-client-protocol.h ${generated}/${name}-protocol.c)
  endforeach()
  add_executable(idle_inhibitor ${inhibitor_sources})
  target_include_directories(idle_inhibitor PRIVATE ${generated})
  target_link_libraries(idle_inhibitor PRIVATE PkgConfig::IDLE_TEST_WAYLAND)
endif()

if(TARGET cosmoria)
  # weston: no idle protocol, with or without a session bus, or without sd-bus's calls.
  foreach(case weston_no_idle_protocol)
    add_test(NAME idle.e2e.${case} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/idle_wayland_test.sh ${case})
    set_tests_properties(idle.e2e.${case} PROPERTIES
      LABELS e2e TIMEOUT 90 SKIP_RETURN_CODE 77
      ENVIRONMENT "COSMORIA=$<TARGET_FILE:cosmoria>;PARTIAL_LIBSYSTEMD=$<TARGET_FILE:partial_libsystemd>")
  endforeach()
endif()
if(TARGET cosmoria AND TARGET png_check AND TARGET idle_inhibitor)
  foreach(case sway_saver_comes_again sway_inhibitor_keeps_it_away mutter_saver_comes_again)
    add_test(NAME idle.e2e.${case} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/idle_wayland_test.sh ${case})
    set_tests_properties(idle.e2e.${case} PROPERTIES
      LABELS e2e TIMEOUT 180 SKIP_RETURN_CODE 77
      ENVIRONMENT "COSMORIA=$<TARGET_FILE:cosmoria>;PNG_CHECK=$<TARGET_FILE:png_check>;IDLE_INHIBITOR=$<TARGET_FILE:idle_inhibitor>")
  endforeach()
endif()
