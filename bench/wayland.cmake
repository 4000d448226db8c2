# The native Wayland output's cost under sway headless beside /s on Xvfb, and its wakeups while
# an output sends no frames (not a test: run `cmake --build . --target bench_wayland` or
# bench/wayland.sh by hand).
if(COSMORIA_WITH_QT AND TARGET cosmoria_wayland)
  add_custom_target(bench_wayland
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wayland.sh $<TARGET_FILE:cosmoria> 10
    DEPENDS cosmoria
    USES_TERMINAL)
endif()
