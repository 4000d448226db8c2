# The GIF capture's throughput (not a test: run `cmake --build . --target bench_capture`, or
# bench/capture.sh by hand against any build of the program).
if(COSMORIA_WITH_QT)
  add_custom_target(bench_capture
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/capture.sh $<TARGET_FILE:cosmoria>
    DEPENDS cosmoria
    USES_TERMINAL)
endif()
