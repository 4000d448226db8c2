# Start-up against an X server that goes away (not a test: run
# `cmake --build . --target bench_startup_faults` or bench/startup_faults.sh by hand).
if(COSMORIA_WITH_QT AND TARGET PkgConfig::XCB)
  add_custom_target(bench_startup_faults
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/startup_faults.sh $<TARGET_FILE:cosmoria>
    DEPENDS cosmoria
    USES_TERMINAL)
endif()
