# What a waiting idle watch costs: its wakeups over a minute and its peak memory (not a test: run
# `cmake --build . --target bench_idle` or bench/idle.sh by hand).
add_custom_target(bench_idle
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/idle.sh $<TARGET_FILE:cosmoria> 60
  DEPENDS cosmoria
  USES_TERMINAL)
