# The live saver beside the floor of any X11 client (not a test: run
# `cmake --build . --target bench_floor` or bench/floor.sh by hand).
if(COSMORIA_WITH_QT AND TARGET PkgConfig::XCB)
  add_executable(bench_floor_client ${CMAKE_CURRENT_LIST_DIR}/floor_client.cpp)
  target_link_libraries(bench_floor_client PRIVATE PkgConfig::XCB)
  add_executable(bench_qt_idle ${CMAKE_CURRENT_LIST_DIR}/qt_idle.cpp)
  target_link_libraries(bench_qt_idle PRIVATE Qt6::Widgets)
  add_custom_target(bench_floor
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/floor.sh $<TARGET_FILE:cosmoria> $<TARGET_FILE:bench_live_probe>
            $<TARGET_FILE:bench_floor_client> $<TARGET_FILE:bench_qt_idle> $<TARGET_FILE:bench_live_ticks>
    DEPENDS cosmoria bench_live_probe bench_floor_client bench_qt_idle bench_live_ticks
    USES_TERMINAL)
endif()
