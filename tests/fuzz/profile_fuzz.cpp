// libFuzzer target for the profile text's reader and editor: any bytes as a profile, any names
// and value; a broken property stops the run with the input that broke it.
#include "profile_check.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string problem = profile_check::CheckProfileInput(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "profile_fuzz: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
