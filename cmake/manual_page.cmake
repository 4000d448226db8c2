# Run when the tree is installed (install(CODE) in cmake/install.cmake): the manual page names
# the toolkit program where this installation puts it, so it is made for the prefix being
# installed into (cpack's /usr for the package, --prefix for `cmake --install`), not for the
# one the build was configured with.
#   In: COSMORIA_MANUAL_SOURCE, COSMORIA_MANUAL_OUTPUT, COSMORIA_MANUAL_LIBEXECDIR and
#   COSMORIA_MANUAL_USER_UNIT_DIR (relative to the prefix, or absolute), PROJECT_VERSION;
#   CMAKE_INSTALL_PREFIX as the install sets it.
set(libexec "${COSMORIA_MANUAL_LIBEXECDIR}")
if(NOT IS_ABSOLUTE "${libexec}")
  set(libexec "${CMAKE_INSTALL_PREFIX}/${libexec}")
endif()
set(unit_dir "${COSMORIA_MANUAL_USER_UNIT_DIR}")
if(NOT IS_ABSOLUTE "${unit_dir}")
  set(unit_dir "${CMAKE_INSTALL_PREFIX}/${unit_dir}")
endif()
# A hyphen in roff is a typographic one unless escaped; a path is copied from the page as typed.
string(REPLACE "-" "\\-" COSMORIA_TOOLKIT_PATH "${libexec}/cosmoria/cosmoria-qt")
string(REPLACE "-" "\\-" COSMORIA_USER_UNIT_PATH "${unit_dir}/cosmoria-idle.service")
configure_file("${COSMORIA_MANUAL_SOURCE}" "${COSMORIA_MANUAL_OUTPUT}" @ONLY)
