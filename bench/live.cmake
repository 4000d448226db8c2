# The live saver's cost on a real X server (not a test: run `cmake --build . --target bench_live`
# or bench/live.sh by hand).
if(COSMORIA_WITH_QT AND TARGET PkgConfig::XCB)
  add_executable(bench_live_probe ${CMAKE_CURRENT_LIST_DIR}/live_probe.cpp)
  target_link_libraries(bench_live_probe PRIVATE PkgConfig::XCB)
  add_executable(bench_live_ticks ${CMAKE_CURRENT_LIST_DIR}/live_ticks.cpp)
  target_link_libraries(bench_live_ticks PRIVATE cosmoria_registered)
  add_custom_target(bench_live
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/live.sh $<TARGET_FILE:cosmoria> $<TARGET_FILE:bench_live_probe>
            $<TARGET_FILE:bench_live_ticks> 20 1920x1080
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/live.sh $<TARGET_FILE:cosmoria> $<TARGET_FILE:bench_live_probe>
            $<TARGET_FILE:bench_live_ticks> 20 3840x2160
    DEPENDS cosmoria bench_live_probe bench_live_ticks
    USES_TERMINAL)
endif()
