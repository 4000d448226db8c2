// KERNEL processor features on Linux.
//   IsProcessorFeaturePresent: PF_AVX2_INSTRUCTIONS_AVAILABLE is TRUE when the processor has
//     AVX2 and the system saves its registers (the compiler's own CPU check), unless
//     COSMORIA_NO_AVX2 is set to a non-empty value (to run the baseline path on any machine)
//     or a test switch denies it. FALSE on other architectures.
// Left out: every other feature number (FALSE).
#include "testing.h"
#include "win.h"

#include <cstdlib>

namespace {

bool ProcessorHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

bool EnvironmentDeniesAvx2() {
    const char* value = std::getenv("COSMORIA_NO_AVX2");
    return value != nullptr && value[0] != '\0';
}

}  // namespace

BOOL IsProcessorFeaturePresent(DWORD feature) {
    if (feature != PF_AVX2_INSTRUCTIONS_AVAILABLE) return FALSE;
    if (platform_testing::Fail().processorFeature.Fails()) return FALSE;
    // Asked once a tick: the answer cannot change while the process runs.
    static const bool available = ProcessorHasAvx2() && !EnvironmentDeniesAvx2();
    return available ? TRUE : FALSE;
}
