#include "sim/random.h"

#include <bit>
#include <cstdint>

namespace {
uint32_t RandomState = 1;

// The double nearest to 1/32767. It is a product, not a division by 32767: for 448 of the
// 32,768 draws the two differ in the last bit, and scenes are defined by the product.
constexpr double UnitRandomFactor = std::bit_cast<double>(uint64_t{0x3F00002000400080});
}  // namespace

INT NextRandom() {
    RandomState = RandomState * 214013u + 2531011u;
    return static_cast<INT>((RandomState >> 16) & 0x7FFF);
}

void SeedRandom(DWORD seed) { RandomState = seed; }

double UnitRandom() { return NextRandom() * UnitRandomFactor; }
