// Until the settings dialog exists, the configuration modes say so.
#include "modes.h"

#include <cstdio>

int RunConfig(int, char**, bool) {
    std::fprintf(stderr, "cosmoria: the settings dialog is not there yet\n");
    return 1;
}
