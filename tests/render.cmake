if(COSMORIA_WITH_QT)
  add_test(NAME render COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/render_test.sh $<TARGET_FILE:cosmoria>)
  set_tests_properties(render PROPERTIES ENVIRONMENT "${COSMORIA_TEST_OFFSCREEN}")
  # --scale N: the picture of the size divided by N, every pixel an NxN block, exactly.
  add_test(NAME render.scale COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/render_scale_test.sh $<TARGET_FILE:cosmoria>
    $<TARGET_FILE:png_check>)
  set_tests_properties(render.scale PROPERTIES ENVIRONMENT "${COSMORIA_TEST_OFFSCREEN}")
endif()
