# Saves under faults on a slow disk (not a test: run `cmake --build . --target bench_save`, or
# bench/save.sh by hand, against any build of the program).
if(TARGET e2e_slow_sync)
  add_custom_target(bench_save
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/save.sh $<TARGET_FILE:cosmoria> $<TARGET_FILE:e2e_slow_sync>
    DEPENDS cosmoria e2e_slow_sync
    USES_TERMINAL)
endif()
