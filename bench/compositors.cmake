# The full-screen saver on cage, weston, mutter and KWin, headless: each compositor's CPU with and
# without it, and a second /s (not a test: run `cmake --build . --target bench_compositors` or
# bench/compositors.sh by hand).
if(TARGET cosmoria_wayland)
  add_custom_target(bench_compositors
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/compositors.sh $<TARGET_FILE:cosmoria> 10
    DEPENDS cosmoria
    USES_TERMINAL)
endif()
