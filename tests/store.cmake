# The settings store's extra tests: the fuzz targets of the profile's text and of the edits of
# ~/.xscreensaver's list (when clang can build them) run over their seed corpora, and a render
# that reads a hand-written profile.

# The fuzz target is compiled by clang directly: it needs clang's fuzzer runtime, whatever
# compiler builds the rest. Probed once at configure time; without it the target is skipped
# (the corpus still runs through unit_tests).
find_program(COSMORIA_CLANGXX NAMES clang++ clang++-14)
if(COSMORIA_CLANGXX AND NOT DEFINED COSMORIA_FUZZ_WORKS)
  set(probe_dir ${CMAKE_BINARY_DIR}/fuzz_probe)
  file(WRITE ${probe_dir}/probe.cpp
    "#include <cstddef>\n#include <cstdint>\n"
    "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(
    COMMAND ${COSMORIA_CLANGXX} -fsanitize=fuzzer,address,undefined ${probe_dir}/probe.cpp -o ${probe_dir}/probe
    RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(probe_result EQUAL 0)
    set(COSMORIA_FUZZ_WORKS ON CACHE INTERNAL "clang can build a libFuzzer target")
  else()
    set(COSMORIA_FUZZ_WORKS OFF CACHE INTERNAL "clang can build a libFuzzer target")
  endif()
endif()

if(COSMORIA_CLANGXX AND COSMORIA_FUZZ_WORKS)
  # cosmoria_fuzz_target(NAME CHECK_HEADER CORPUS SOURCE [MORE...]): NAME built from
  # tests/fuzz/NAME.cpp and the source under platform/ (with the sources it calls into, MORE), run
  # once over each seed of tests/fuzz/CORPUS as NAME_corpus.
  function(cosmoria_fuzz_target name header corpus source)
    set(fuzz_sources ${CMAKE_SOURCE_DIR}/tests/fuzz/${name}.cpp ${CMAKE_SOURCE_DIR}/platform/${source}.cpp)
    foreach(more ${ARGN})
      list(APPEND fuzz_sources ${CMAKE_SOURCE_DIR}/platform/${more}.cpp)
    endforeach()
    # In a folder of its own: Ninja names the target tests/NAME too, and one path cannot be both
    # the target and the file.
    set(fuzz_binary ${CMAKE_CURRENT_BINARY_DIR}/fuzz/${name})
    add_custom_command(
      OUTPUT ${fuzz_binary}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/fuzz
      COMMAND ${COSMORIA_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
              -fno-sanitize-recover=undefined -I${CMAKE_SOURCE_DIR} ${fuzz_sources} -o ${fuzz_binary}
      DEPENDS ${fuzz_sources} ${CMAKE_SOURCE_DIR}/tests/fuzz/${header} ${CMAKE_SOURCE_DIR}/platform/${source}.h
      COMMENT "Building the fuzz target ${name} with clang"
      VERBATIM)
    add_custom_target(${name} ALL DEPENDS ${fuzz_binary})
    # Each seed file once (files, not the folder, so the run never writes into the corpus).
    file(GLOB fuzz_seeds CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/${corpus}/*)
    add_test(NAME ${name}_corpus COMMAND ${fuzz_binary} ${fuzz_seeds})
  endfunction()
  cosmoria_fuzz_target(profile_fuzz profile_check.h corpus profile/profile_text)
  # The edits of ~/.xscreensaver's list against the daemon's reading (xscreensaver_check.h).
  cosmoria_fuzz_target(xscreensaver_fuzz xscreensaver_check.h xscreensaver_corpus startup/xscreensaver_file
    core/planted_link host/command_line)
endif()

if(COSMORIA_WITH_QT)
  add_executable(png_lit ${CMAKE_SOURCE_DIR}/tests/store/png_lit.cpp)
  target_link_libraries(png_lit PRIVATE Qt6::Gui)
  add_test(NAME store_profile_render
    COMMAND ${CMAKE_COMMAND} -DCOSMORIA=$<TARGET_FILE:cosmoria> -DPNG_LIT=$<TARGET_FILE:png_lit>
            -DWORK=${CMAKE_CURRENT_BINARY_DIR}/store_profile_render
            -P ${CMAKE_SOURCE_DIR}/tests/store/render_check.cmake)
  set_tests_properties(store_profile_render PROPERTIES ENVIRONMENT "${COSMORIA_TEST_OFFSCREEN}")
endif()
