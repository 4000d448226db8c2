# Renders the saver twice, once with no profile and once with a hand-written one (eight fixed
# galaxies, wrap, trails, no clearing), and checks that the profile's settings reach the picture:
# the two differ, the trails light many more pixels, and the profile is left as it was.
# Run as: cmake -DCOSMORIA=... -DPNG_LIT=... -DWORK=... -P render_check.cmake, with Qt's platform
# (offscreen) in the environment, as tests/store.cmake gives it.
foreach(var COSMORIA PNG_LIT WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "render_check: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/runtime" "${WORK}/empty" "${WORK}/custom/cosmoria")
file(CHMOD "${WORK}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(profile "[Screen Saver.Cosmoria]\nRandom=0\nNumGalaxy=8\nWrap=1\nErase=1\nCls=0\n")
file(WRITE "${WORK}/custom/cosmoria/control.ini" "${profile}")

function(render config out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env XDG_RUNTIME_DIR=${WORK}/runtime
            XDG_CONFIG_HOME=${config} ${COSMORIA} --render ${out} --seed 1 --ticks 200
    RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "render_check: cosmoria --render failed (${result}): ${errors}")
  endif()
endfunction()

function(measure png lit colours)
  execute_process(COMMAND ${PNG_LIT} ${png} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "render_check: png_lit failed on ${png}: ${errors}")
  endif()
  string(REGEX MATCH "^([0-9]+) ([0-9]+)" matched "${out}")
  if(NOT matched)
    message(FATAL_ERROR "render_check: png_lit printed '${out}'")
  endif()
  set(${lit} ${CMAKE_MATCH_1} PARENT_SCOPE)
  set(${colours} ${CMAKE_MATCH_2} PARENT_SCOPE)
endfunction()

render("${WORK}/empty" "${WORK}/default.png")
render("${WORK}/custom" "${WORK}/custom.png")
measure("${WORK}/default.png" default_lit default_colours)
measure("${WORK}/custom.png" custom_lit custom_colours)
message(STATUS "default render: ${default_lit} lit pixels, ${default_colours} colours")
message(STATUS "profile render: ${custom_lit} lit pixels, ${custom_colours} colours")

file(SHA256 "${WORK}/default.png" default_hash)
file(SHA256 "${WORK}/custom.png" custom_hash)
if(default_hash STREQUAL custom_hash)
  message(FATAL_ERROR "render_check: the profile changed nothing in the render")
endif()
math(EXPR needed "${default_lit} * 10")
if(custom_lit LESS needed)
  message(FATAL_ERROR "render_check: with trails and eight galaxies only ${custom_lit} pixels are lit "
                      "(${default_lit} without the profile): the settings did not take")
endif()
file(READ "${WORK}/custom/cosmoria/control.ini" after)
if(NOT after STREQUAL profile)
  message(FATAL_ERROR "render_check: the saver changed its profile")
endif()
file(GLOB written "${WORK}/empty/*")
if(written)
  message(FATAL_ERROR "render_check: the saver wrote into an empty configuration folder: ${written}")
endif()
