# The native Wayland output's damage against the tiles' and the bounding box's, its cost under
# sway headless beside a bare Wayland client and beside /s on Xvfb, and its wakeups while an
# output sends no frames (not a test: run
# `cmake --build . --target bench_wayland` or bench/wayland.sh by hand).
if(COSMORIA_WITH_QT AND TARGET cosmoria_wayland)
  add_executable(bench_wayland_client ${CMAKE_CURRENT_LIST_DIR}/wayland_client.cpp)
  target_link_libraries(bench_wayland_client PRIVATE cosmoria_wayland_protocols)
  # The background client needs layer-shell, as the saver's background does.
  get_target_property(wayland_definitions cosmoria_wayland COMPILE_DEFINITIONS)
  if("COSMORIA_HAVE_LAYER_SHELL=1" IN_LIST wayland_definitions)
    target_compile_definitions(bench_wayland_client PRIVATE COSMORIA_HAVE_LAYER_SHELL=1)
  endif()
  add_executable(bench_damage_area ${CMAKE_CURRENT_LIST_DIR}/damage_area.cpp)
  target_link_libraries(bench_damage_area PRIVATE cosmoria_registered)
  add_custom_target(bench_wayland
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wayland.sh $<TARGET_FILE:cosmoria> $<TARGET_FILE:bench_wayland_client>
            $<TARGET_FILE:bench_damage_area> 10 5
    DEPENDS cosmoria bench_wayland_client bench_damage_area
    USES_TERMINAL)
endif()
