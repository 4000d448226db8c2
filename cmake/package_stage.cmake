# Run by cpack on its staged tree, before the Debian package is made of it: what Debian's
# packaging tools do to every package, and `cmake --install` leaves out.
#   - programs stripped of their symbols and of the compiler's notes (.comment, .note)
#   - the manual page and the changelog compressed at the highest level, without a time stamp
#     (the package's bytes depend only on its files)
# CPACK_TEMPORARY_DIRECTORY is the staged root; the files are under the packaging prefix.
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT EXISTS "${root}/bin/cosmoria")
  message(FATAL_ERROR "package_stage: no bin/cosmoria under ${root}")
endif()

find_program(strip_tool NAMES strip REQUIRED)
find_program(gzip_tool NAMES gzip REQUIRED)
function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "package_stage: ${ARGV} failed: ${err}")
  endif()
endfunction()

foreach(program bin/cosmoria libexec/cosmoria/cosmoria-qt)
  run("${strip_tool}" --remove-section=.comment --remove-section=.note --strip-unneeded "${root}/${program}")
endforeach()

file(GLOB pages "${root}/share/man/man*/*.[0-9]")
foreach(page ${pages})
  run("${gzip_tool}" -9nf "${page}")
endforeach()

set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${doc}")
file(COPY_FILE "${CPACK_COSMORIA_CHANGELOG}" "${doc}/changelog.Debian")
run("${gzip_tool}" -9nf "${doc}/changelog.Debian")

file(MAKE_DIRECTORY "${root}/share/lintian/overrides")
file(COPY_FILE "${CPACK_COSMORIA_SOURCE_DIR}/data/debian/lintian-overrides"
  "${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME}")
