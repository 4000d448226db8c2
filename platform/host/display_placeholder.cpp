// Until the display host exists, the screen modes say so.
#include "modes.h"

#include <cstdio>

int RunFullScreen(int, char**) {
    std::fprintf(stderr, "cosmoria: the full-screen saver is not there yet; try --render FILE.png\n");
    return 1;
}

int RunPreview(int, char**, uint64_t) {
    std::fprintf(stderr, "cosmoria: the preview is not there yet; try --render FILE.png\n");
    return 1;
}
