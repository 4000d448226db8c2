# The GIF capture of --render: decoded with giflib and composed as a viewer composes it by
# gif_check, then compared with PNG renders of the same ticks.
if(COSMORIA_WITH_QT)
  add_executable(gif_check ${CMAKE_SOURCE_DIR}/tests/capture/gif_check.cpp)
  target_link_libraries(gif_check PRIVATE Qt6::Gui GIF::GIF)
  add_test(NAME capture
    COMMAND ${CMAKE_SOURCE_DIR}/tests/capture/capture_test.sh $<TARGET_FILE:cosmoria> $<TARGET_FILE:gif_check>)
  set_tests_properties(capture PROPERTIES ENVIRONMENT "${COSMORIA_TEST_OFFSCREEN}")
endif()
