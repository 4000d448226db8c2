// A surface's pixel memory and its two forms: whatever the surface held before and whatever its
// size, a resized surface is black in every pixel, its last one included, and in bytes; past 256
// colours it takes words with its picture as it was, and a black fill of everything brings it
// back to bytes.
#include "platform/core/objects.h"
#include "platform/core/testing.h"
#include "surface_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

TEST(Surface, EveryResizeIsBlack) {
    struct Case {
        int width, height;
        bool wide;  // drawn on in words before the next case resizes it
        const char* why;
    };
    const Case cases[] = {
        {0, 0, false, "empty"},
        {1, 1, false, "one pixel"},
        {723, 724, true, "odd sides"},
        {1920, 1080, false, "a screen"},
        {1920, 1080, true, "the same size again: not the last one's pixels"},
        {3840, 2160, false, "a large screen"},
        {17, 3, true, "small after large, after words"},
        {17, 3, false, "the same size after words"},
    };
    Surface s;
    for (const Case& c : cases) {
        ASSERT_TRUE(s.Resize(c.width, c.height)) << c.why;
        const size_t n = static_cast<size_t>(c.width) * c.height;
        EXPECT_FALSE(s.wide) << c.why << ": a new surface is in bytes";
        ASSERT_EQ(s.bytes.size(), n) << c.why;
        EXPECT_TRUE(s.words.empty()) << c.why;
        EXPECT_TRUE(std::all_of(s.bytes.begin(), s.bytes.end(), [](uint8_t p) { return p == 0; })) << c.why;
        EXPECT_EQ(s.colours.size(), 1u) << c.why << ": black alone";
        // Drawn all over, first and last pixel included, before the next case resizes it.
        if (n == 0) continue;
        if (c.wide) TakeWords(s);
        ASSERT_EQ(s.wide, c.wide) << c.why;
        s.Fill(0, 0, c.width, c.height, 0x00ABCDEFu);
        s.Queue(c.width - 1, c.height - 1, 0x123456);
        EXPECT_EQ(s.At(c.width - 1, c.height - 1), 0x123456u) << c.why;
        if (n > 1) {
            EXPECT_EQ(s.At(0, 0), 0xABCDEFu) << c.why;
        }
    }
}

// The colours of bytes: black at 0, each colour one index in the order first asked for, 256 in
// all; a colour's index stays until the table starts afresh.
TEST(SurfaceColours, EachColourHasOneIndexUntilTheTableIsFull) {
    SurfaceColours t;
    EXPECT_EQ(t.Find(0), 0u) << "black is index 0";
    EXPECT_EQ(t.Find(0x112233), 1u);
    EXPECT_EQ(t.Find(0x445566), 2u);
    EXPECT_EQ(t.Find(0x112233), 1u) << "the same colour, the same index";
    for (uint32_t k = 3; k < SurfaceColours::Most; ++k) EXPECT_EQ(t.Find(0x010000u * k + 7), k);
    EXPECT_EQ(t.size(), SurfaceColours::Most);
    EXPECT_EQ(t.Find(0xFFFFFF), SurfaceColours::Full) << "a 257th colour has no index";
    EXPECT_EQ(t.Find(0x445566), 2u) << "the colours already there keep theirs";
    EXPECT_EQ(t.Rgb(255), 0x010000u * 255 + 7);
    t.Reset();
    EXPECT_EQ(t.size(), 1u);
    EXPECT_EQ(t.Find(0xFFFFFF), 1u) << "afresh: black and the next colour asked for";
}

constexpr int W = 32, H = 16;  // 512 pixels: room for more than 256 colours at once

// Distinct colours, none black, for k from 1.
uint32_t Colour(int k) { return 0x010000u * static_cast<uint32_t>(k & 0xFF) + 0x100u * static_cast<uint32_t>(k >> 8) + 1; }

// A saver window and what its pixels should show, drawn through the calls of win.h.
struct Scene {
    HWND window = CreateWindowObject(nullptr, W, H);
    HDC dc = GetDC(window);
    std::vector<uint32_t> want = std::vector<uint32_t>(W * H, 0);
    ~Scene() { DestroyWindowObject(window); }
    Surface& surface() { return window->surface; }
    void Plain(int i, uint32_t rgb) {
        SetPixelV(dc, i % W, i / W, RGB(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF));
        want[i] = rgb;
    }
    // The first n pixels in n distinct colours.
    void Many(int n) {
        for (int i = 0; i < n; ++i) Plain(i, Colour(i + 1));
    }
    void Fill(RECT r, uint32_t rgb) {
        HBRUSH__ brush{rgb};
        FillRect(dc, &r, &brush);
        for (int y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, H); ++y)
            for (int x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, W); ++x) want[y * W + x] = rgb;
    }
};

// Whatever brings the 257th colour, the picture stays exactly what was drawn, now in words,
// and a screen must be sent whole (the list's colour numbers were indices).
TEST(SurfaceForms, PastTwoHundredAndFiftySixColoursTheSurfaceTakesWordsWithItsPicture) {
    platform_testing::Reset();
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    PALETTEENTRY entries[4] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {10, 11, 12, 0}};
    struct Case {
        std::function<void(Scene&)> draw;
        bool wide;
        const char* why;
    } cases[] = {
        {[](Scene& s) { s.Many(255); }, false, "255 colours and black: bytes"},
        {[](Scene& s) { s.Many(256); }, true, "a 257th colour by SetPixelV: words"},
        {[](Scene& s) {
             s.Many(255);
             s.Fill({4, 10, 20, 12}, 0xFEDCBA);
         },
         true, "a 257th colour by a fill, painted over the picture"},
        {[](Scene& s) {
             s.surface().underlay = [](Surface& surface) {
                 for (int i = 0; i < 300; ++i) surface.Put(i, Colour(i + 1));
                 return true;
             };
             for (int i = 0; i < 300; ++i) s.want[i] = Colour(i + 1);
             s.Plain(400, 0x00FF00);
         },
         true, "an underlay of 300 colours (a first scene over a photograph), drawn on"},
        {[&](Scene& s) {
             auto* record = static_cast<LOGPALETTE*>(std::calloc(1, sizeof(LOGPALETTE) + sizeof entries));
             record->palVersion = 0x300;
             record->palNumEntries = 4;
             std::copy(entries, entries + 4, record->palPalEntry);
             HPALETTE palette = CreatePalette(record);
             std::free(record);
             SelectPalette(s.dc, palette, FALSE);
             RealizePalette(s.dc);
             SetPixelV(s.dc, 5, 15, PALETTEINDEX(2));
             s.want[15 * W + 5] = 0x070809;
             s.Many(256);
             SetPixelV(s.dc, 6, 15, PALETTEINDEX(1));
             SetPixelV(s.dc, 7, 15, PALETTEINDEX(6));  // wraps to entry 2
             s.want[15 * W + 6] = 0x040506;
             s.want[15 * W + 7] = 0x070809;
             SelectPalette(s.dc, nullptr, FALSE);
             DeleteObject(palette);
         },
         true, "palette indices drawn before and after: each keeps its entry's colour"},
        {[&](Scene& s) {
             s.Many(256);
             RECT all{0, 0, W, H};
             FillRect(s.dc, &all, black);
             std::fill(s.want.begin(), s.want.end(), 0);
             s.Plain(3, 0x123456);
         },
         false, "a black fill of everything brings it back to bytes"},
    };
    for (const Case& c : cases) {
        Scene s;
        s.surface().ClearChanges();
        c.draw(s);
        EXPECT_EQ(PixelColours(s.surface()), s.want) << c.why;
        EXPECT_EQ(s.surface().wide, c.wide) << c.why;
        if (c.wide) {
            EXPECT_TRUE(s.surface().wholeChanged && !s.surface().fromBlack) << c.why << ": shown whole";
            EXPECT_TRUE(s.surface().bytes.empty()) << c.why << ": the bytes are let go";
        }
    }
}

// After it took words, a surface lists its changes again from the next frame, and a black fill
// of all of it lists from black, in bytes with a table afresh.
TEST(SurfaceForms, ListsGoOnInEitherForm) {
    Scene s;
    ASSERT_TRUE(s.surface().TallyColours());
    s.Many(256);
    s.surface().Flush();
    ASSERT_TRUE(s.surface().wide);
    s.surface().ClearChanges();
    s.Plain(300, 0xABCDEF);
    s.surface().Flush();
    EXPECT_FALSE(s.surface().wholeChanged) << "words list their changes";
    EXPECT_EQ(std::vector<uint32_t>(s.surface().changed.begin(), s.surface().changed.end()), std::vector<uint32_t>{300});
    RECT all{0, 0, W, H};
    FillRect(s.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_FALSE(s.surface().wide);
    EXPECT_EQ(s.surface().colours.size(), 1u) << "a table afresh";
    s.Plain(7, 0xABCDEF);
    s.surface().Flush();
    EXPECT_TRUE(s.surface().wholeChanged && s.surface().fromBlack);
    EXPECT_EQ(std::vector<uint32_t>(s.surface().changed.begin(), s.surface().changed.end()), std::vector<uint32_t>{7});
    EXPECT_EQ(s.surface().changed.indexCounts()[1], 1u) << "counted under its index";
}

// No memory for the words: no crash and no write elsewhere; the colour past the 256th is drawn
// black, every other pixel as drawn, and the surface stays in bytes.
TEST(SurfaceForms, WithoutMemoryForWordsAColourPastTheTableIsDrawnBlack) {
    platform_testing::Reset();
    platform_testing::Fail().surfaceWords.remaining = 0;
    {
        Scene s;
        s.Many(256);
        s.want[255] = 0;
        EXPECT_EQ(PixelColours(s.surface()), s.want);
        EXPECT_FALSE(s.surface().wide);
    }
    platform_testing::Reset();
}

}  // namespace
