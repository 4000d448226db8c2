# The symbols of a static library, read with nm: what the layer checks compare.
#   library_symbols(FILE defined|undefined OUT) with NM set to the nm to use.
# Symbols the library defines (strongly: weak ones, such as inline functions, every user keeps
# a copy of) or leaves undefined.
function(library_symbols file kind out)
  if(kind STREQUAL "defined")
    set(options --defined-only)
  else()
    set(options --undefined-only)
  endif()
  execute_process(COMMAND ${NM} -g -P ${options} ${file} RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${file}: ${errors}")
  endif()
  string(REPLACE "\n" ";" lines "${text}")
  set(found)
  foreach(line ${lines})
    # nm -P: "name type [value size]"; archive member headers end with ':' or ']'.
    if(line MATCHES "^([^ ]+) ([A-Za-z])")
      set(name ${CMAKE_MATCH_1})
      set(type ${CMAKE_MATCH_2})
      if(kind STREQUAL "undefined" OR type MATCHES "^[TDBRG]$")
        list(APPEND found ${name})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES found)
  set(${out} "${found}" PARENT_SCOPE)
endfunction()
