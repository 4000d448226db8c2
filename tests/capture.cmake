# The GIF capture of --render: decoded with giflib and composed as a viewer composes it by
# gif_check, then compared with PNG renders of the same ticks.
if(COSMORIA_WITH_QT)
  add_executable(gif_check ${CMAKE_SOURCE_DIR}/tests/capture/gif_check.cpp)
  target_link_libraries(gif_check PRIVATE Qt6::Gui GIF::GIF)
  add_test(NAME capture
    COMMAND ${CMAKE_SOURCE_DIR}/tests/capture/capture_test.sh $<TARGET_FILE:cosmoria> $<TARGET_FILE:gif_check>)
  set_tests_properties(capture PROPERTIES ENVIRONMENT "${COSMORIA_TEST_OFFSCREEN}")
endif()

# The encoder's own parts need no toolkit, so they also run sanitized.
add_executable(capture_colours_test ${CMAKE_SOURCE_DIR}/tests/capture/colours_test.cpp)
target_link_libraries(capture_colours_test PRIVATE cosmoria_render GIF::GIF GTest::gtest_main)
gtest_discover_tests(capture_colours_test DISCOVERY_TIMEOUT 60)

add_executable(capture_lzw_test ${CMAKE_SOURCE_DIR}/tests/capture/lzw_test.cpp)
target_link_libraries(capture_lzw_test PRIVATE GIF::GIF GTest::gtest_main)
target_include_directories(capture_lzw_test PRIVATE ${CMAKE_SOURCE_DIR})
gtest_discover_tests(capture_lzw_test DISCOVERY_TIMEOUT 60)
