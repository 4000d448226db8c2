// libFuzzer target for the edits of ~/.xscreensaver's programs: list: any bytes as the file; a
// broken property (xscreensaver_check.h) stops the run with the input that broke it.
#include "xscreensaver_check.h"
#include "platform/core/testing.h"

#include <cstdio>
#include <cstdlib>

// The file's replacement, which the target never reaches, reads the platform's test switches:
// their storage here spares the target the rest of the core.
platform_testing::Switches& platform_testing::Fail() {
    static Switches switches;
    return switches;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string problem = xscreensaver_check::CheckInput(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "xscreensaver_fuzz: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
