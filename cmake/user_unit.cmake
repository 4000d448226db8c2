# Run when the tree is installed (install(CODE) in cmake/install.cmake): the systemd user unit
# of the idle watch starts the program where this installation puts it, so it is made for the
# prefix being installed into (cpack's /usr for the package, --prefix for `cmake --install`).
#   In: COSMORIA_UNIT_SOURCE, COSMORIA_UNIT_OUTPUT, COSMORIA_UNIT_BINDIR (relative to the
#   prefix, or absolute); CMAKE_INSTALL_PREFIX as the install sets it.
set(bindir "${COSMORIA_UNIT_BINDIR}")
if(NOT IS_ABSOLUTE "${bindir}")
  set(bindir "${CMAKE_INSTALL_PREFIX}/${bindir}")
endif()
set(program "${bindir}/cosmoria")
# systemd runs no program whose path holds a quote or a backslash ("Executable name contains
# special characters"), even quoted.
if(program MATCHES "[\"\\]")
  message(FATAL_ERROR "cosmoria-idle.service: systemd cannot start ${program}: its path holds a quote or a "
    "backslash; install under another prefix")
endif()
# ExecStart's first word: '%' starts a specifier; a blank needs the quotes. A '$' is no variable
# there.
string(REPLACE "%" "%%" program "${program}")
if(program MATCHES "[ \t]")
  set(program "\"${program}\"")
endif()
set(COSMORIA_UNIT_PROGRAM "${program}")
configure_file("${COSMORIA_UNIT_SOURCE}" "${COSMORIA_UNIT_OUTPUT}" @ONLY)
