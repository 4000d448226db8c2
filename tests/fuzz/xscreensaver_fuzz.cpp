// libFuzzer target for the edits of ~/.xscreensaver's programs: list: any bytes as the file; a
// broken property (xscreensaver_check.h) stops the run with the input that broke it.
#include "xscreensaver_check.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string problem = xscreensaver_check::CheckInput(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "xscreensaver_fuzz: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
