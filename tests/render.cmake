if(COSMORIA_WITH_QT)
  add_test(NAME render COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/render_test.sh $<TARGET_FILE:cosmoria>)
  set_tests_properties(render PROPERTIES ENVIRONMENT "${COSMORIA_TEST_OFFSCREEN}")
  # --scale N: the picture of the size divided by N, every pixel an NxN block, exactly.
  add_test(NAME render.scale COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/render_scale_test.sh $<TARGET_FILE:cosmoria>
    $<TARGET_FILE:png_check>)
  set_tests_properties(render.scale PROPERTIES ENVIRONMENT "${COSMORIA_TEST_OFFSCREEN}")

  # Links another user could have planted are never followed; the modes of new pictures.
  add_test(NAME render.links COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/render_links_test.sh $<TARGET_FILE:cosmoria>)
  set_tests_properties(render.links PROPERTIES ENVIRONMENT "${COSMORIA_TEST_OFFSCREEN}" SKIP_RETURN_CODE 77)
  # A file system without unnamed files, for what an unfinished render leaves; a render without /proc.
  add_library(e2e_no_tmpfile MODULE ${CMAKE_CURRENT_SOURCE_DIR}/e2e/no_tmpfile.cpp)
  target_link_libraries(e2e_no_tmpfile PRIVATE ${CMAKE_DL_LIBS})
  foreach(case full_disk signals no_proc)
    add_test(NAME render.${case}
      COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/render_faults_test.sh ${case} $<TARGET_FILE:cosmoria>
        $<TARGET_FILE:e2e_no_tmpfile>)
    set_tests_properties(render.${case} PROPERTIES
      ENVIRONMENT "${COSMORIA_TEST_OFFSCREEN}" SKIP_RETURN_CODE 77 TIMEOUT 120)
  endforeach()
endif()

# The PNG encoder, decoded by libpng itself; no toolkit, so it also runs sanitized.
find_package(PNG REQUIRED)
add_executable(png_writer_test ${CMAKE_CURRENT_SOURCE_DIR}/render/png_writer_test.cpp)
target_link_libraries(png_writer_test PRIVATE cosmoria_render PNG::PNG GTest::gtest_main)
gtest_discover_tests(png_writer_test DISCOVERY_TIMEOUT 60)
