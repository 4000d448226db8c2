/*
 * Pins the random draws and the number conversions that the simulation rests on, down to the exact
 * bits. SeedRandom sets a generator state that NextRandom and UnitRandom share and advance, so a
 * test must seed before it draws. The conversion and constant tests use no random state.
 */
#include "sim/random.h"
#include "sim/universe.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

TEST(RandomSource, SequenceFromSeedOne) {
    SeedRandom(1);
    EXPECT_EQ(NextRandom(), 41);  // the galaxy-count draw of the seed-1 scenes
    EXPECT_EQ(NextRandom(), 18467);
    EXPECT_EQ(NextRandom(), 6334);
}

// The first UnitRandom after a seed, bit for bit. Seed 67 draws 257, where the product with the
// factor and the quotient by 32767 differ in the last bit; seed 30091 draws 32767.
TEST(RandomSource, UnitRandomIsTheDrawTimesAFactor) {
    struct Case {
        DWORD seed;
        uint64_t bits;
        const char* why;
    } cases[] = {
        {1, 0x3F548029005200A4u, "draw 41"},
        {67, 0x3F80102020404080u, "draw 257: the product, one bit below the quotient"},
        {30091, 0x3FF0000000000000u, "draw 32767: exactly 1.0"},
    };
    for (const Case& c : cases) {
        // Seeding again in each row makes UnitRandom use that seed's first draw; otherwise the
        // rows would depend on their order.
        SeedRandom(c.seed);
        EXPECT_EQ(std::bit_cast<uint64_t>(UnitRandom()), c.bits) << c.why;
    }
}

// The value goes through a signed 64-bit integer whose low 32 bits are kept: 4294967301 gives 5,
// and 2^63 - 1024 gives 0xFFFFFC00, which is -1024. From 2^63 on, a plain C++ cast would be
// undefined, so those inputs must give 0.
TEST(Conversion, TruncatesTowardZeroAndNeverUndefined) {
    struct Case {
        double value;
        INT expected;
        const char* why;
    } cases[] = {
        {-80.125, -80, "negative values truncate up, not floor"},
        {0.9615, 0, "positive fractions truncate down"},
        {-0.16025, 0, "small negative gives 0, not -1"},
        {1001.0, 1001, "exact integers stay"},
        {4294967296.0 + 5.0, 5, "only the low 32 bits of the 64-bit value are kept"},
        {2147483648.0, std::numeric_limits<INT>::min(), "low 32 bits read as signed"},
        {std::nan(""), 0, "not a number gives 0"},
        {9223372036854775808.0, 0, "2^63 gives 0"},
        {-9223372036854775808.0, 0, "-2^63 gives 0"},
        {std::numeric_limits<double>::infinity(), 0, "infinity gives 0"},
        {-std::numeric_limits<double>::infinity(), 0, "minus infinity gives 0"},
        {9223372036854774784.0, static_cast<INT>(0xFFFFFC00u), "just under 2^63 keeps its low bits"},
    };
    for (const Case& c : cases) EXPECT_EQ(TruncateToInt(c.value), c.expected) << c.why;
}

TEST(Constants, FullTurnIsTheDecimalNotTwoPi) {
    // These bits are about 6.283185307, some 1.8e-10 below two pi.
    EXPECT_EQ(std::bit_cast<uint64_t>(FullTurn), 0x401921FB54411744u);
    EXPECT_LT(FullTurn, 2 * M_PI);
}
