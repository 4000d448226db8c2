/*
 * Checks the hue cycle at three levels: one HueStep on loose values, the whole table
 * BuildHuePalette fills, and the pixels the GDI calls draw through it. The build leaves its
 * results in two globals, HuePalette and PaletteRecord, which the tests read directly. Failures
 * are arranged by setting a switch in platform_testing::Fail() before the build, and their effects
 * are read from those globals and the recorded message boxes. A palette must be selected into a
 * context and realised before index colours show its entries.
 */
#include "fixture.h"

#include <array>

using HuePaletteTest = ProgramTest;

// Each row is one call with high limit 255, low limit 0 and step 6. From (255, 252, 0) green would
// reach 258, is clamped to 255, and red drops to 249 in the same call. The last two rows belong
// together: blue 3 - 6 stays at -3 because its clamp comes earlier in the call, and only the next
// call sets it to 0.
TEST(HueStepTest, CornersAndTheUnclampedWrap) {
    struct Case {
        std::array<INT, 3> from, to;
        const char* why;
    } cases[] = {
        {{255, 0, 0}, {255, 6, 0}, "red: green rises"},
        {{255, 252, 0}, {249, 255, 0}, "green clamped at 255 and red starts falling in one call"},
        {{3, 255, 0}, {0, 255, 6}, "red clamped at 0, blue starts rising"},
        {{0, 255, 252}, {0, 249, 255}, "blue clamped, green starts falling"},
        {{0, 3, 255}, {6, 0, 255}, "green clamped, red starts rising"},
        {{252, 0, 255}, {255, 0, 249}, "red clamped, blue starts falling"},
        {{255, 0, 3}, {255, 0, -3}, "test 6 runs after test 1: blue is left below 0"},
        {{255, 0, -3}, {255, 6, 0}, "the next call clamps blue and green rises"},
    };
    for (const Case& c : cases) {
        INT r = c.from[0], g = c.from[1], b = c.from[2];
        HueStep(r, g, b, 255, 0, 6);
        EXPECT_EQ((std::array<INT, 3>{r, g, b}), c.to) << c.why;
    }
}

TEST_F(HuePaletteTest, TableFollowsThePhaseRule) {
    ASSERT_TRUE(BuildHuePalette());
    ASSERT_NE(HuePalette, nullptr);
    ASSERT_NE(PaletteRecord, nullptr);
    EXPECT_EQ(PaletteRecord->palVersion, 0x300);
    EXPECT_EQ(PaletteRecord->palNumEntries, 255) << "255 entries, though the block has room for 256";
    const PALETTEENTRY* e = PaletteRecord->palPalEntry;
    // Entry i is the colour after i + 1 steps from pure red, so entry 0 is already (255, 6, 0). A
    // phase lasts 42 entries: 42 steps of 6 make 252, and the next step clamps and turns the
    // corner. Six phases fill entries 0 to 251.
    auto expected = [](int i) -> std::array<int, 3> {
        if (i <= 41) return {255, 6 * (i + 1), 0};
        if (i <= 83) return {255 - 6 * (i - 41), 255, 0};
        if (i <= 125) return {0, 255, 6 * (i - 83)};
        if (i <= 167) return {0, 255 - 6 * (i - 125), 255};
        if (i <= 209) return {6 * (i - 167), 0, 255};
        if (i <= 251) return {255, 0, 255 - 6 * (i - 209)};
        if (i == 252) return {255, 0, 253};  // blue stands at -3; its low byte is stored
        return {255, 6 * (i - 252), 0};
    };
    for (int i = 0; i < 255; ++i) {
        EXPECT_EQ((std::array<int, 3>{e[i].peRed, e[i].peGreen, e[i].peBlue}), expected(i)) << "entry " << i;
        EXPECT_EQ(e[i].peFlags, PC_RESERVED) << "entry " << i;
    }
    // The cycle is 253 steps long, so the last two entries repeat the first two, with greens 6 and
    // 12.
    EXPECT_EQ(e[253].peGreen, e[0].peGreen);
    EXPECT_EQ(e[254].peGreen, e[1].peGreen);
    EXPECT_EQ(platform_testing::Count().localAllocs, 1);
    EXPECT_TRUE(OffscreenMessageBoxes().empty());
}

TEST_F(HuePaletteTest, RefusedRecordShowsMessageOnce) {
    // Zero remaining lets no allocation through, so the first one is refused.
    platform_testing::Fail().localAlloc.remaining = 0;
    EXPECT_FALSE(BuildHuePalette());
    EXPECT_EQ(HuePalette, nullptr);
    EXPECT_EQ(PaletteRecord, nullptr);
    ASSERT_EQ(OffscreenMessageBoxes().size(), 1u);
    EXPECT_EQ(OffscreenMessageBoxes()[0].text, "No memory for pallette");
    EXPECT_EQ(OffscreenMessageBoxes()[0].caption, "");
    EXPECT_EQ(OffscreenMessageBoxes()[0].owner, nullptr);
}

TEST_F(HuePaletteTest, RefusedPaletteIsSilentAndKeepsTheRecord) {
    platform_testing::Fail().createPalette.remaining = 0;
    // False does not mean that nothing was made: the record comes before the palette and is still
    // held.
    EXPECT_FALSE(BuildHuePalette());
    EXPECT_EQ(HuePalette, nullptr);
    EXPECT_NE(PaletteRecord, nullptr) << "the record stays until teardown frees it";
    EXPECT_TRUE(OffscreenMessageBoxes().empty());
}

TEST_F(HuePaletteTest, IndexColoursShowEntriesAndWrapPastTheEnd) {
    ASSERT_TRUE(BuildHuePalette());
    HWND w = MakeWindow(8, 1);
    HDC dc = GetDC(w);
    SetPixelV(dc, 0, 0, PALETTEINDEX(0));
    EXPECT_EQ(w->surface.At(0, 0), 0u) << "nothing shows entries before the palette is realised";
    SelectPalette(dc, HuePalette, FALSE);
    EXPECT_EQ(RealizePalette(dc), 255u);
    // The index counts modulo the 255 entries: 287 - 255 = 32, whose green is 6 * 33 = 198, or
    // 0xC6.
    struct Case {
        WORD index;
        uint32_t rgb;
        const char* why;
    } cases[] = {
        {0, 0xFF0600, "entry 0"},
        {126, 0x00F9FF, "entry 126"},
        {255, 0xFF0600, "255 wraps to entry 0"},
        {287, 0xFFC600, "287 wraps to entry 32: (255, 198, 0)"},
        {510, 0xFF0600, "510 wraps twice"},
    };
    int x = 0;
    for (const Case& c : cases) {
        SetPixelV(dc, x, 0, PALETTEINDEX(c.index));
        EXPECT_EQ(w->surface.At(x++, 0), c.rgb) << c.why;
    }
    // RGB() keeps red in the low byte, so this is 0x030201, while the surface holds red on top.
    SetPixelV(dc, 5, 0, RGB(1, 2, 3));
    EXPECT_EQ(w->surface.At(5, 0), 0x010203u) << "plain RGB values show as given";
    // In a window 8 by 1 these are one past the right edge, one before the left and one below;
    // pixel (0, 0) still has the first case's colour.
    SetPixelV(dc, 8, 0, RGB(9, 9, 9));
    SetPixelV(dc, -1, 0, RGB(9, 9, 9));
    SetPixelV(dc, 0, 1, RGB(9, 9, 9));
    EXPECT_EQ(w->surface.At(0, 0), 0xFF0600u) << "pixels outside the client area change nothing";
}

// A palette deleted while a context holds it loses its handle at once, but stays whole for that
// context (realised again, it shows the same entries) until no context holds it: then it is
// freed, when another palette takes its place or when the context goes with its window.
TEST_F(HuePaletteTest, PaletteDeletedWhileSelectedLastsUntilLetGo) {
    struct Case {
        bool replaced;  // let go by selecting another palette, else by destroying the window
        const char* why;
    } cases[] = {
        {true, "another palette selected in its place"},
        {false, "the window, and its context with it, destroyed"},
    };
    for (const Case& c : cases) {
        Restart();
        ASSERT_TRUE(BuildHuePalette());
        HPALETTE held = HuePalette;
        HuePalette = nullptr;  // deleted here, not by the fixture
        HWND w = CreateWindowObject(nullptr, 2, 1);
        HWND other = MakeWindow(1, 1);
        HDC dc = GetDC(w);
        SelectPalette(dc, held, FALSE);
        ASSERT_EQ(RealizePalette(dc), 255u) << c.why;
        auto& n = platform_testing::Count();
        EXPECT_EQ(DeleteObject(held), TRUE) << c.why;
        // palettesDeleted counts handles given up, palettesFreed the palettes really let go;
        // between the two the context keeps the palette alive.
        EXPECT_EQ(n.palettesDeleted, 1) << c.why;
        EXPECT_EQ(n.palettesFreed, 0) << c.why << ": a context still holds it";
        EXPECT_EQ(DeleteObject(held), FALSE) << c.why << ": the handle is gone";
        EXPECT_EQ(SelectPalette(GetDC(other), held, FALSE), nullptr) << c.why << ": no other context gets it";
        EXPECT_EQ(RealizePalette(dc), 255u) << c.why;
        SetPixelV(dc, 0, 0, PALETTEINDEX(126));
        EXPECT_EQ(w->surface.At(0, 0), 0x00F9FFu) << c.why << ": entry 126, realised again";
        if (c.replaced) {
            LOGPALETTE grey{0x300, 1, {{7, 7, 7, 0}}};
            HPALETTE next = CreatePalette(&grey);
            // The swap still returns the deleted handle as the previous palette, and is itself
            // what frees it.
            EXPECT_EQ(SelectPalette(dc, next, FALSE), held) << c.why;
            EXPECT_EQ(n.palettesFreed, 1) << c.why;
            EXPECT_EQ(RealizePalette(dc), 1u) << c.why;
            SetPixelV(dc, 1, 0, PALETTEINDEX(0));
            EXPECT_EQ(w->surface.At(1, 0), 0x070707u) << c.why;
            DestroyWindowObject(w);
            // The replacement was not deleted when the window went, so the count stays at 1 until
            // DeleteObject.
            EXPECT_EQ(n.palettesFreed, 1) << c.why << ": the window's end frees only a deleted palette";
            EXPECT_EQ(DeleteObject(next), TRUE) << c.why;
            EXPECT_EQ(n.palettesFreed, 2) << c.why << ": held by no context, freed at once";
        } else {
            DestroyWindowObject(w);
            EXPECT_EQ(n.palettesFreed, 1) << c.why;
        }
    }
}
