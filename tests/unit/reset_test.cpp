/*
 * Runs the universe reset from known seeds and checks the galaxies, stars, settings and pixels it
 * leaves behind. Build makes a window, seeds the generator, sets the universe up and resets it,
 * and the tests then read the global Universe. Much rests on the order of the draws: one draw
 * more, less or out of place shifts all that follow, so several tests also check which draw comes
 * next.
 */
#include "fixture.h"
#include "sim/reset.h"

#include <cmath>

namespace {

class UniverseReset : public ProgramTest {
protected:
    // Seeds, sets up a 640 x 480 window and runs one reset, as the first tick would.
    HWND Build(uint32_t seed, INT random, INT numGalaxy) {
        HWND w = MakeWindow(640, 480);
        SeedRandom(seed);
        // Seeding comes before this call so that the whole build runs from a known state. The
        // check is an EXPECT because ASSERT returns without a value, which a function returning
        // HWND can't do.
        EXPECT_TRUE(SetUpUniverse(w, random, numGalaxy, 1));
        ResetUniverse(w, GetDC(w));
        return w;
    }
    static int StarTotal() {
        int n = 0;
        for (int i = 0; i < Universe.GalaxyCount; ++i) n += Universe.GalaxyTable[i].StarCount;
        return n;
    }
};

// Finds a seed whose draw number `index` (0-based, counted from seeding) satisfies `want`.
template <class Want>
uint32_t SeedWhereDraw(int index, Want want) {
    // There is no upper bound, so `want` must accept a value the generator can reach at that
    // place, or the search never ends. Each seed gets a generator of its own and replays index + 1
    // draws, so index 10 tests the eleventh draw.
    for (uint32_t s = 0;; ++s) {
        Lcg l{s};
        int d = 0;
        for (int i = 0; i <= index; ++i) d = l.Next();
        if (want(d)) return s;
    }
}

}  // namespace

// With a random galaxy count, the first draw of seed 1, 41, goes to the count, and the colours
// start at the second: 18467 % 255 = 107, and 107 + 2 gives the 109 expected for galaxy 0.
TEST_F(UniverseReset, SeedOneRandomCountScene) {
    Build(1, 1, 0);
    // An ASSERT, since the loop below reads three table entries.
    ASSERT_EQ(Universe.GalaxyCount, 3);
    const INT colours[] = {109, 216, 237}, counts[] = {269, 327, 301}, masses[] = {514, 562, 888};
    for (int i = 0; i < 3; ++i) {
        const Galaxy& g = Universe.GalaxyTable[i];
        EXPECT_EQ(Universe.BaseColours[i], colours[i]) << "galaxy " << i;
        EXPECT_EQ(g.BaseColour, colours[i]) << "galaxy " << i;
        EXPECT_EQ(g.StarCount, counts[i]) << "galaxy " << i;
        EXPECT_EQ(g.Mass, masses[i]) << "galaxy " << i;
    }
    const Galaxy& g0 = Universe.GalaxyTable[0];
    // The expected values are given to six decimals, so 5e-7, half a unit of the last one, is the
    // tolerance.
    EXPECT_NEAR(g0.Velocity.x, 0.791925, 5e-7);
    EXPECT_NEAR(g0.Velocity.y, 0.645680, 5e-7);
    EXPECT_NEAR(g0.Velocity.z, 0.493210, 5e-7);
    EXPECT_NEAR(g0.Position.x, -1.513779, 5e-7);
    EXPECT_NEAR(g0.Position.y, -0.609577, 5e-7);
    EXPECT_NEAR(g0.Position.z, -0.529313, 5e-7);
    // Eleven draws per galaxy and four per star: 33 + 4 * (269 + 327 + 301) = 3621. The draw for
    // the galaxy count comes on top of these.
    EXPECT_EQ(11 * 3 + 4 * StarTotal(), 3621);
    EXPECT_EQ(NextRandom(), 16600) << "the reset took the wrong number of draws";
}

// With a fixed count no draw goes to the count, so the colours start one draw earlier: 41 % 255 +
// 2 = 43, and 109 and 216 move from galaxies 0 and 1 to 1 and 2. The colours of all galaxies are
// drawn before the first star count.
TEST_F(UniverseReset, SeedOneFixedCountScene) {
    Build(1, 0, 3);
    const INT colours[] = {43, 109, 216}, counts[] = {250, 189, 339}, masses[] = {711, 547, 290};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Universe.GalaxyTable[i].BaseColour, colours[i]) << "galaxy " << i;
        EXPECT_EQ(Universe.GalaxyTable[i].StarCount, counts[i]) << "galaxy " << i;
        EXPECT_EQ(Universe.GalaxyTable[i].Mass, masses[i]) << "galaxy " << i;
    }
    Lcg l{1};
    // Skips as many draws as the reset should take, 33 + 4 * 778, so that the next value of both
    // generators must agree.
    for (int i = 0; i < 3145; ++i) l.Next();
    EXPECT_EQ(11 * 3 + 4 * StarTotal(), 3145);
    EXPECT_EQ(NextRandom(), l.Next()) << "the reset took the wrong number of draws";
}

TEST_F(UniverseReset, StarRecordsFollowTheirGalaxy) {
    Build(7, 0, 8);
    EXPECT_EQ(Universe.NeedsReset, 0);
    EXPECT_EQ(Universe.StepCount, 0);
    EXPECT_EQ(Universe.DiskRadius, 0.1);
    for (int i = 0; i < Universe.GalaxyCount; ++i) {
        const Galaxy& g = Universe.GalaxyTable[i];
        // The star count is 175 plus a remainder of 0 to 174.
        EXPECT_GE(g.StarCount, 175);
        EXPECT_LE(g.StarCount, 349);
        EXPECT_GE(g.Mass, 1);
        EXPECT_LE(g.Mass, 1001);
        for (int j = 0; j < g.StarCount; ++j) {
            const Star& s = g.Stars[j];
            ASSERT_EQ(s.Colour, g.BaseColour + j % 32) << "galaxy " << i << " star " << j;
            ASSERT_EQ(s.ScreenX, 0);
            ASSERT_EQ(s.ScreenY, 0);
            // In the disk: within 0.1 in the plane and 0.02 off it, so within ~0.102 of the centre.
            double dx = s.Position.x - g.Position.x, dy = s.Position.y - g.Position.y,
                   dz = s.Position.z - g.Position.z;
            // The farthest corner is sqrt(0.1 * 0.1 + 0.02 * 0.02) = 0.10198, so the bound leaves
            // a little room for rounding.
            ASSERT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), 0.1021);
            // Velocity relative to the centre lies in the disk plane (normal is row 2)... for the
            // last galaxy, whose orientation the universe still holds.
            if (i == Universe.GalaxyCount - 1) {
                const double(&m)[3][3] = Universe.Orientation;
                // Dot product of the star's relative velocity with the disk's normal; it is zero,
                // up to rounding, when the velocity has no part along the normal.
                double rv = (s.Velocity.x - g.Velocity.x) * m[2][0] + (s.Velocity.y - g.Velocity.y) * m[2][1] +
                            (s.Velocity.z - g.Velocity.z) * m[2][2];
                ASSERT_NEAR(rv, 0.0, 1e-9);
            }
        }
        EXPECT_EQ(g.Stars[5].Colour, g.Stars[37].Colour) << "star j and j + 32 share a colour";
    }
}

TEST_F(UniverseReset, ExtremeDrawsAtTheirPlaces) {
    // One galaxy: draw 0 colour, 1 star count, 2..3 angles, 4..6 velocity, 7..9 position, 10 mass.
    struct Case {
        int drawIndex;
        // Plain function pointers are enough because the lambdas capture nothing. `select` picks
        // the seed by its raw draw, and `check` looks at the galaxy built from it.
        bool (*select)(int draw);
        void (*check)(const Galaxy& g);
        const char* why;
    } cases[] = {
        {0, [](int d) { return d % 255 == 254; },
         [](const Galaxy& g) {
             // 254 + 2 = 256, and star 31, the last before the colours repeat, adds 31 to make
             // 287.
             EXPECT_EQ(g.BaseColour, 256);
             EXPECT_EQ(g.Stars[31].Colour, 287);
         },
         "colour draw 254 gives base 256, and star 31 colour 287"},
        {1, [](int d) { return d % 175 == 174; }, [](const Galaxy& g) { EXPECT_EQ(g.StarCount, 349); },
         "star-count remainder 174 gives the most stars"},
        {1, [](int d) { return d % 175 == 0; }, [](const Galaxy& g) { EXPECT_EQ(g.StarCount, 175); },
         "star-count remainder 0 gives the fewest stars"},
        {10, [](int d) { return d == 32767; }, [](const Galaxy& g) { EXPECT_EQ(g.Mass, 1001); },
         "mass draw 32767 gives 1001"},
        {10, [](int d) { return d == 0; }, [](const Galaxy& g) { EXPECT_EQ(g.Mass, 1); }, "mass draw 0 gives 1"},
        {4, [](int d) { return d == 32767; },
         [](const Galaxy& g) {
             // A draw of 32767 makes UnitRandom exactly 1.0, so the velocity can be compared
             // without a tolerance. The start is the encounter point minus 1.5 times the velocity,
             // and adding 1.5 below recovers that point.
             EXPECT_EQ(g.Velocity.x, 1.0);
             // The encounter point, 1.5 units ahead along x, lies in [-0.5, 0.5].
             EXPECT_GE(g.Position.x + 1.5, -0.5 - 1e-12);
             EXPECT_LE(g.Position.x + 1.5, 0.5 + 1e-12);
         },
         "velocity 1.0 starts 1.5 units behind the encounter point"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // All rows share one test body, so state left by the previous row has to be cleared here
        // before the next Build.
        ClearProgramState();
        Build(SeedWhereDraw(c.drawIndex, c.select), 0, 1);
        c.check(Universe.GalaxyTable[0]);
    }
}

// Cls acts on the first reset alone: with 0 the pixel survives, but the reset sets Cls to 1, so
// the second reset on the same window clears it.
TEST_F(UniverseReset, ClearsOnlyWhenClsWasSetAndAlwaysLeavesItSet) {
    HWND w = MakeWindow(32, 24);
    SaverSettings.Cls = 0;
    ASSERT_TRUE(SetUpUniverse(w, 0, 0, 1));
    HDC dc = GetDC(w);
    SetPixelV(dc, 3, 4, RGB(10, 20, 30));
    ResetUniverse(w, dc);
    // The surface holds red in the high byte, so RGB(10, 20, 30) reads as 0x0A141E.
    EXPECT_EQ(w->surface.At(3, 4), 0x0A141Eu) << "the first reset with Cls 0 must not clear";
    EXPECT_EQ(SaverSettings.Cls, 1);
    ResetUniverse(w, dc);
    EXPECT_EQ(w->surface.At(3, 4), 0u) << "every later reset clears";
}

// With random off and a count of 0 there are no galaxies, so the generator must still stand at the
// first draw of seed 99 afterwards. Clearing does not depend on having galaxies.
TEST_F(UniverseReset, NoGalaxyDrawsNothingButStillClears) {
    HWND w = MakeWindow(16, 16);
    SaverSettings.Cls = 1;
    ASSERT_TRUE(SetUpUniverse(w, 0, 0, 1));
    HDC dc = GetDC(w);
    SetPixelV(dc, 1, 1, RGB(255, 255, 255));
    SeedRandom(99);
    ResetUniverse(w, dc);
    Lcg l{99};
    EXPECT_EQ(NextRandom(), l.Next()) << "a reset with no galaxy draws nothing";
    EXPECT_EQ(w->surface.At(1, 1), 0u);
}
