// KERNEL processor features on Linux.
//   IsProcessorFeaturePresent: PF_AVX2_INSTRUCTIONS_AVAILABLE is TRUE when the processor has
//     AVX2 and the system saves its registers (the compiler's own CPU check), unless
//     COSMORIA_NO_AVX2 is set to a non-empty value (to run the baseline path on any machine)
//     or a test switch denies it. PF_AVX512F_INSTRUCTIONS_AVAILABLE likewise for AVX-512F (the
//     check includes the system's saving of the 512-bit and mask registers), denied by
//     COSMORIA_NO_AVX512, by the switch that denies every feature or by its own switch. FALSE
//     on other architectures.
// Left out: every other feature number (FALSE).
#include "testing.h"
#include "../win.h"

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

bool ProcessorHasAvx512() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f");
#else
    return false;
#endif
}

bool EnvironmentDenies(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

}  // namespace

BOOL IsProcessorFeaturePresent(DWORD feature) {
    if (feature != PF_AVX2_INSTRUCTIONS_AVAILABLE && feature != PF_AVX512F_INSTRUCTIONS_AVAILABLE) return FALSE;
    if (platform_testing::Fail().processorFeature.Fails()) return FALSE;
    // Asked once a tick: the answers cannot change while the process runs.
    if (feature == PF_AVX2_INSTRUCTIONS_AVAILABLE) {
        static const bool avx2 = ProcessorHasAvx2() && !EnvironmentDenies("COSMORIA_NO_AVX2");
        return avx2 ? TRUE : FALSE;
    }
    if (platform_testing::Fail().processorAvx512.Fails()) return FALSE;
    static const bool avx512 = ProcessorHasAvx512() && !EnvironmentDenies("COSMORIA_NO_AVX512");
    return avx512 ? TRUE : FALSE;
}
