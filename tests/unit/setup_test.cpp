/*
 * Checks what SetUpUniverse prepares before the first tick: clip edges, scale and middle from the
 * client size, the galaxy count, and a star array for each galaxy. The table-driven tests clear
 * the program state before each row, because set-up keeps the star arrays it finds. Random draws
 * are checked by running a second generator from the same seed and comparing the next number.
 */
#include "fixture.h"

using UniverseSetUp = ProgramTest;

TEST_F(UniverseSetUp, ClientAreaFixesClipScaleAndMiddle) {
    struct Case {
        int width, height;
        INT clipRight, clipBottom;
        // A quarter of the right clip edge in these rows: 641 / 4 = 160.25 and 153 / 4 = 38.25. An
        // empty client area still has an edge at 1, so its scale is 0.25 and not 0.
        double scale;
        INT midX, midY;
        const char* why;
    } cases[] = {
        {640, 480, 641, 481, 160.25, 320, 240, "full screen of the usual size"},
        {152, 112, 153, 113, 38.25, 76, 56, "the preview's miniature monitor"},
        {0, 0, 1, 1, 0.25, 0, 0, "an empty client area still sets up"},
    };
    for (const Case& c : cases) {
        ClearProgramState();
        HWND w = MakeWindow(c.width, c.height);
        ASSERT_TRUE(SetUpUniverse(w, 0, 1, 1)) << c.why;
        EXPECT_EQ(Universe.ClipLeft, 0) << c.why;
        EXPECT_EQ(Universe.ClipTop, 0) << c.why;
        EXPECT_EQ(Universe.ClipRight, c.clipRight) << c.why;
        EXPECT_EQ(Universe.ClipBottom, c.clipBottom) << c.why;
        EXPECT_EQ(Universe.Scale, c.scale) << c.why;
        EXPECT_EQ(Universe.MidX, c.midX) << c.why;
        EXPECT_EQ(Universe.MidY, c.midY) << c.why;
        EXPECT_EQ(Universe.NeedsReset, 1) << c.why;
        EXPECT_EQ(Universe.StarCapacity, 350) << c.why;
        EXPECT_EQ(Universe.DrawSize, 1) << c.why;
        EXPECT_EQ(Universe.EncounterSteps, 300) << c.why;
        EXPECT_EQ(Universe.TimeStep, 0.005) << c.why;
    }
}

TEST_F(UniverseSetUp, GalaxyCountFromSettingsOrOneDraw) {
    // Seeds whose first draw has the remainder wanted, found with the source's own rule.
    auto seedForRemainder = [](int remainder) {
        // Tries seeds upward from 0, each in a new generator. The loop has no bound of its own and
        // ends at the first seed that fits.
        for (uint32_t s = 0;; ++s) {
            Lcg l{s};
            if (l.Next() % 8 == remainder) return s;
        }
    };
    struct Case {
        // With random set, numGalaxy is ignored and the count is a draw mod 8, plus 2, capped at
        // 8. With random 0, numGalaxy is used under the same cap and nothing is drawn.
        INT random, numGalaxy;
        uint32_t seed;
        INT count;
        int drawsUsed;
        const char* why;
    } cases[] = {
        {1, 0, 1, 3, 1, "seed 1 draws 41: 41 mod 8 + 2 = 3"},
        {1, 0, seedForRemainder(6), 8, 1, "remainder 6 gives 8"},
        {1, 0, seedForRemainder(7), 8, 1, "remainder 7 gives 9, capped to 8"},
        {1, 0, seedForRemainder(0), 2, 1, "remainder 0 gives the smallest count"},
        {0, 9, 1, 8, 0, "NumGalaxy 9 is capped to 8"},
        {0, 1, 1, 1, 0, "a single galaxy"},
        {0, 0, 1, 0, 0, "no galaxy at all"},
        {0, -4, 1, -4, 0, "no lower limit"},
    };
    for (const Case& c : cases) {
        ClearProgramState();
        HWND w = MakeWindow(64, 48);
        SeedRandom(c.seed);
        ASSERT_TRUE(SetUpUniverse(w, c.random, c.numGalaxy, 1)) << c.why;
        EXPECT_EQ(Universe.GalaxyCount, c.count) << c.why;
        // Advanced by the draws the row allows; its next number then matches the program's if
        // set-up took just as many.
        Lcg l{c.seed};
        for (int i = 0; i < c.drawsUsed; ++i) l.Next();
        EXPECT_EQ(NextRandom(), l.Next()) << c.why << ": set-up consumed the wrong number of draws";
        int arrays = 0;
        for (const Galaxy& g : Universe.GalaxyTable) arrays += g.Stars != nullptr;
        EXPECT_EQ(arrays, c.count > 0 ? c.count : 0) << c.why;
        EXPECT_EQ(platform_testing::Count().heapAllocs, arrays) << c.why;
    }
}

TEST_F(UniverseSetUp, RefusedArrayShowsMessageAndKeepsEarlierArrays) {
    // k arrays are obtained before the refusal: 0 fails at the first galaxy, 5 at the last of the
    // six.
    for (int k : {0, 2, 5}) {
        ClearProgramState();
        HWND w = MakeWindow(64, 48);
        platform_testing::Fail().heapAlloc.remaining = k;
        EXPECT_FALSE(SetUpUniverse(w, 0, 6, 1)) << "failing at galaxy " << k;
        ASSERT_EQ(OffscreenMessageBoxes().size(), 1u);
        const auto& box = OffscreenMessageBoxes()[0];
        EXPECT_EQ(box.text, "No mem for STAR=64, stars=350");
        EXPECT_EQ(box.caption, "");
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.type, MB_OK);
        for (int i = 0; i < MaxGalaxyCount; ++i)
            EXPECT_EQ(Universe.GalaxyTable[i].Stars != nullptr, i < k) << "galaxy " << i << ", failing at " << k;
    }
}

TEST_F(UniverseSetUp, SecondSetUpFindsArraysAndObtainsNothing) {
    HWND w = MakeWindow(64, 48);
    ASSERT_TRUE(SetUpUniverse(w, 0, 2, 1));
    // Marks that a set-up building the galaxies anew would lose.
    Universe.GalaxyTable[0].StarCount = 200;
    Universe.GalaxyTable[1].StarCount = 300;
    Star* first = Universe.GalaxyTable[0].Stars;
    ASSERT_TRUE(SetUpUniverse(w, 0, 2, 1));
    EXPECT_EQ(Universe.GalaxyTable[0].Stars, first);
    EXPECT_EQ(Universe.GalaxyTable[0].StarCount, 200);
    EXPECT_EQ(Universe.GalaxyTable[1].StarCount, 300);
    EXPECT_EQ(platform_testing::Count().heapAllocs, 2);
}
