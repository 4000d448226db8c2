# The copy of a commit's listed pixels into a Wayland buffer (not a test: run
# build/bench/bench_copy by hand).
add_executable(bench_copy ${CMAKE_CURRENT_LIST_DIR}/copy_bench.cpp)
target_link_libraries(bench_copy PRIVATE cosmoria_registered benchmark::benchmark)
