if(COSMORIA_WITH_QT)
  add_test(NAME render COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/render_test.sh $<TARGET_FILE:cosmoria>)
  set_tests_properties(render PROPERTIES ENVIRONMENT "${COSMORIA_TEST_OFFSCREEN}")
endif()
