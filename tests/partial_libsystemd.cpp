// A libsystemd.so.0 that has the first of the calls the program loads and none of the others, as
// a cut-down or much older library would: the tests' way to a system where sd-bus cannot be
// had. Found first through LD_LIBRARY_PATH (or named by its path in a unit test); the program
// must let it go and do as without a bus, never call what it has.
#include <cerrno>

extern "C" int sd_bus_open_user(void**) { return -ENOSYS; }
