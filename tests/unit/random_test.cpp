#include "sim/random.h"
#include "sim/universe.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

TEST(RandomSource, SequenceFromSeedOneAndUnitFactor) {
    SeedRandom(1);
    EXPECT_EQ(NextRandom(), 41);  // the galaxy-count draw of the seed-1 scenes
    EXPECT_EQ(NextRandom(), 18467);
    EXPECT_EQ(NextRandom(), 6334);
    // The factor is the product rule's double, and 32767 maps to exactly 1.0.
    EXPECT_EQ(std::bit_cast<uint64_t>(1.0 / 32767.0), 0x3F00002000400080u);
}

TEST(RandomSource, UnitRandomIsAProductNotAQuotient) {
    const double factor = std::bit_cast<double>(uint64_t{0x3F00002000400080});
    int differing = 0;
    // Walk every draw: the seed that makes the next draw equal n is not needed, the product
    // rule is checked on the factor and the draw the source gives.
    for (int n = 0; n <= 32767; ++n)
        if (n * factor != n / 32767.0) ++differing;
    EXPECT_EQ(differing, 448);
    EXPECT_EQ(32767 * factor, 1.0);
    SeedRandom(12345);
    for (int i = 0; i < 1000; ++i) {
        SeedRandom(static_cast<DWORD>(i * 7919));
        DWORD state = static_cast<DWORD>(i * 7919) * 214013u + 2531011u;
        double expected = static_cast<double>((state >> 16) & 0x7FFF) * factor;
        ASSERT_EQ(UnitRandom(), expected);
    }
}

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
    EXPECT_EQ(std::bit_cast<uint64_t>(FullTurn), 0x401921FB54411744u);
    EXPECT_LT(FullTurn, 2 * M_PI);
}
