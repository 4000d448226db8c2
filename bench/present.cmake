# Ways of sending a tick's changes to the X server, side by side (not a test: run
# `cmake --build . --target bench_present` or the program by hand on a display).
if(COSMORIA_WITH_QT AND TARGET PkgConfig::XCB)
  pkg_check_modules(XCB_SHM QUIET IMPORTED_TARGET xcb-shm)
  if(TARGET PkgConfig::XCB_SHM)
    add_executable(bench_present_requests ${CMAKE_CURRENT_LIST_DIR}/present_requests.cpp)
    target_link_libraries(bench_present_requests PRIVATE cosmoria_registered PkgConfig::XCB PkgConfig::XCB_SHM)
    add_custom_target(bench_present
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/present.sh $<TARGET_FILE:bench_present_requests>
      DEPENDS bench_present_requests
      USES_TERMINAL)
  endif()
endif()
