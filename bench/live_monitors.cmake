# The live saver on two monitors beside one (not a test: run
# `cmake --build . --target bench_live_monitors` or bench/live_monitors.sh by hand).
if(COSMORIA_WITH_QT AND TARGET PkgConfig::XCB)
  add_custom_target(bench_live_monitors
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/live_monitors.sh $<TARGET_FILE:cosmoria>
    DEPENDS cosmoria
    USES_TERMINAL)
endif()
