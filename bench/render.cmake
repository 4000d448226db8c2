# The render's encoders beside an older build of the program (not a test): run
#   bench/render.sh OLD_COSMORIA NEW_COSMORIA build/bench/bench_pixels [RUNS]
# or `cmake --build . --target bench_render` with COSMORIA_BENCH_OLD set to the older program.
if(COSMORIA_WITH_QT)
  add_executable(bench_pixels ${CMAKE_CURRENT_LIST_DIR}/pixels.cpp)
  target_link_libraries(bench_pixels PRIVATE Qt6::Gui GIF::GIF)
  set(COSMORIA_BENCH_OLD "" CACHE FILEPATH "An older build of the program, for bench_render")
  add_custom_target(bench_render
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/render.sh ${COSMORIA_BENCH_OLD} $<TARGET_FILE:cosmoria>
      $<TARGET_FILE:bench_pixels>
    DEPENDS cosmoria bench_pixels
    USES_TERMINAL)
endif()
