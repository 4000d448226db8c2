# The libraries depend one way, down, at link level too: no library leaves a symbol undefined
# that only a library above it (or beside it) defines. Static libraries would not show such a
# call by failing to link when the objects that define it happen to be pulled in first.
set(layer_files "$<TARGET_FILE:cosmoria_core>" "$<TARGET_FILE:cosmoria_profile>" "$<TARGET_FILE:cosmoria_host>"
    "$<TARGET_FILE:cosmoria_startup>")
set(layer_names core profile host startup)
# From the bottom up: siblings are listed too, so that neither needs the other.
foreach(folder dialog display render wayland x11 monitors qtwindow toolkit handover modes)
  if(TARGET cosmoria_${folder})
    list(APPEND layer_files "$<TARGET_FILE:cosmoria_${folder}>")
    list(APPEND layer_names ${folder})
  endif()
endforeach()
list(APPEND layer_files "$<TARGET_FILE:cosmoria_program>")
list(APPEND layer_names program)
string(REPLACE ";" "|" layer_files "${layer_files}")
string(REPLACE ";" "|" layer_names "${layer_names}")
add_test(NAME layers.link
  COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} "-DFILES=${layer_files}" "-DNAMES=${layer_names}"
          -P ${CMAKE_CURRENT_SOURCE_DIR}/layers/link_check.cmake)

# The program reaches the platform only through what its public headers declare.
find_program(COSMORIA_CXXFILT NAMES c++filt REQUIRED)
set(platform_files "${layer_files}")
string(REPLACE "|$<TARGET_FILE:cosmoria_program>" "" platform_files "${platform_files}")
add_test(NAME layers.program_calls
  COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DCXXFILT=${COSMORIA_CXXFILT} "-DPROGRAM=$<TARGET_FILE:cosmoria_program>"
          "-DPLATFORM=${platform_files}"
          "-DHEADERS=${CMAKE_SOURCE_DIR}/platform/win.h|${CMAKE_SOURCE_DIR}/platform/resources.h"
          -DWORK=${CMAKE_CURRENT_BINARY_DIR} -P ${CMAKE_CURRENT_SOURCE_DIR}/layers/program_calls.cmake)

# The saver program, which every drawing process runs, loads no toolkit and none of the render's
# encoders: not one Qt library, libpng or giflib among what it needs; the toolkit program, where
# it is built, does.
if(TARGET cosmoria)
  find_program(COSMORIA_READELF NAMES readelf REQUIRED)
  set(saver_check "needed=$(\"$0\" -d \"$1\") || exit 1; ! printf '%s\\n' \"$needed\" | grep -E 'NEEDED.*(libQt|libpng|libgif)'")
  if(TARGET cosmoria-qt)
    add_test(NAME layers.saver_program_without_qt
      COMMAND sh -c "${saver_check} && \"$0\" -d \"$2\" | grep -qE 'NEEDED.*libQt6Widgets'"
              ${COSMORIA_READELF} $<TARGET_FILE:cosmoria> $<TARGET_FILE:cosmoria-qt>)
  else()
    add_test(NAME layers.saver_program_without_qt
      COMMAND sh -c "${saver_check}" ${COSMORIA_READELF} $<TARGET_FILE:cosmoria>)
  endif()
endif()
