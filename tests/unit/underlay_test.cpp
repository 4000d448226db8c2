// What a window showed before anything was drawn in it (its surface's underlay): the first
// drawing lands on it, read once, unless that drawing blacks the whole window, which never reads
// it; and the program's first scene, with Clear Screen off, is drawn over it.
#include "fixture.h"
#include "sim/tick.h"

#include <algorithm>
#include <functional>

namespace {

constexpr uint32_t Grey = 0x808080;
constexpr uint32_t Red = 0xFF0000;

class Underlay : public ProgramTest {
protected:
    // A window whose underlay is grey all over (or, with empty, writes nothing), counting its reads.
    HWND Showing(int width, int height, bool empty = false) {
        HWND w = MakeWindow(width, height);
        w->surface.underlay = [this, empty](Surface& s) {
            ++reads;
            if (!empty)
                for (size_t i = 0; i < s.bytes.size() + s.words.size(); ++i) s.Put(i, Grey);
            return !empty;
        };
        return w;
    }
    static long CountOf(HWND w, uint32_t rgb) {
        const std::vector<uint32_t> colours = PixelColours(w->surface);
        return std::count(colours.begin(), colours.end(), rgb);
    }
    int reads = 0;
};

TEST_F(Underlay, TheFirstDrawingLandsOnItUnlessItBlacksEverything) {
    const RECT all{0, 0, 8, 6}, part{0, 0, 4, 3}, outside{20, 20, 30, 30};
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    struct Case {
        std::function<void(HWND, HDC)> draw;
        int reads;        // of the underlay
        long grey;        // pixels still showing it
        bool shownWhole;  // what the presenter must put: all of it, not a list from black
        const char* why;
    } cases[] = {
        {[](HWND w, HDC dc) { SetPixelV(dc, 2, 2, Red), ReleaseDC(w, dc); }, 1, 47, true,
         "a pixel drawn lands on the picture, which is shown whole"},
        {[&](HWND w, HDC dc) { FillRect(dc, &all, black), ReleaseDC(w, dc); }, 0, 0, false,
         "black over everything first: never read, a list from black as ever"},
        {[&](HWND w, HDC dc) { SetPixelV(dc, 2, 2, Red), FillRect(dc, &all, black), ReleaseDC(w, dc); }, 0, 0, false,
         "a pixel queued, then black over everything: still never read"},
        {[&](HWND w, HDC dc) { FillRect(dc, &part, black), ReleaseDC(w, dc); }, 1, 36, true,
         "black over a part: painted over the picture"},
        {[&](HWND w, HDC dc) { FillRect(dc, &outside, black), ReleaseDC(w, dc); }, 1, 48, true,
         "a fill outside the window: the picture as it was"},
        {[](HWND w, HDC dc) { ReleaseDC(w, dc); }, 1, 48, true, "nothing drawn: the window shows what it showed"},
        {[](HWND w, HDC dc) { ReleaseDC(w, dc), SetPixelV(dc, 1, 1, Red), ReleaseDC(w, dc), ReleaseDC(w, dc); }, 1, 47,
         true, "read once, however often flushed"},
        {[](HWND w, HDC dc) { w->surface.Resize(8, 6), SetPixelV(dc, 1, 1, Red), ReleaseDC(w, dc); }, 0, 0, false,
         "a resized surface is black, the underlay gone"},
    };
    for (const Case& c : cases) {
        reads = 0;
        HWND w = Showing(8, 6);
        c.draw(w, GetDC(w));
        EXPECT_EQ(reads, c.reads) << c.why;
        EXPECT_EQ(CountOf(w, Grey), c.grey) << c.why;
        EXPECT_EQ(w->surface.wholeChanged && !w->surface.fromBlack, c.shownWhole) << c.why;
        EXPECT_FALSE(w->surface.underlay) << c.why << ": it is gone once drawn over or covered";
    }
}

TEST_F(Underlay, OneThatReadsNothingLeavesTheSurfaceBlack) {
    HWND w = Showing(8, 6, true);
    HDC dc = GetDC(w);
    SetPixelV(dc, 2, 2, Red);
    ReleaseDC(w, dc);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(CountOf(w, 0), 47);
    EXPECT_TRUE(w->surface.fromBlack) << "still black but for what was drawn: the list says it all";
    ASSERT_EQ(w->surface.changed.size(), 1u);
    EXPECT_EQ(w->surface.changed.data()[0], 2u * 8 + 2);
}

// The program itself: with Cls 0 its first scene is drawn over the picture (the origin, where
// every star starts, erased to black); with Cls 1 the picture is never read. Later scenes clear.
TEST_F(Underlay, TheFirstSceneStartsOverItOnlyWithClearScreenOff) {
    struct Case {
        INT cls;
        const char* why;
    } cases[] = {{0, "Clear Screen off"}, {1, "Clear Screen on"}};
    for (const Case& c : cases) {
        Restart();
        reads = 0;
        HWND w = Showing(160, 120);
        SaverSettings.Cls = c.cls;
        ASSERT_TRUE(SetUpUniverse(w, 0, 3, 1));
        ASSERT_TRUE(BuildHuePalette());
        StepUniverse(w);
        EXPECT_EQ(reads, c.cls == 0 ? 1 : 0) << c.why;
        const long grey = CountOf(w, Grey);
        if (c.cls == 0) {
            EXPECT_GT(grey, 160 * 120 * 9 / 10) << c.why << ": most of the window still shows the picture";
            EXPECT_EQ(w->surface.At(0, 0), 0u) << c.why << ": the origin erased to black";
            EXPECT_LT(grey, 160 * 120) << c.why << ": stars drawn on it";
        } else {
            EXPECT_EQ(grey, 0) << c.why;
        }
        // The next scene is built by the tick after the first scene's last.
        do StepUniverse(w);
        while (Universe.StepCount != 1);
        EXPECT_EQ(CountOf(w, Grey), 0) << c.why << ": the next scene clears the window";
    }
}

}  // namespace
