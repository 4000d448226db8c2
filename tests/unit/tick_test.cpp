#include "fixture.h"
#include "sim/tick.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <new>
#include <vector>


namespace {

long newCalls = 0;

class Tick : public ProgramTest {
protected:
    // A hand-made scene: one galaxy record of mass 0 far away, so stars keep their velocity, on
    // a window of the given size whose surface may be larger than the plotting area.
    void Prepare(int width, int height, int surfaceWidth = 0, int surfaceHeight = 0) {
        window = MakeWindow(width, height);
        ASSERT_TRUE(SetUpUniverse(window, 0, 1, 1));
        ASSERT_TRUE(BuildHuePalette());
        if (surfaceWidth > 0) {
            window->width = surfaceWidth;
            window->height = surfaceHeight;
            window->surface.Resize(surfaceWidth, surfaceHeight);
        }
        Universe.NeedsReset = 0;
        Galaxy& g = Universe.GalaxyTable[0];
        g.Mass = 0;
        g.Position = {100.0, 100.0, 100.0};
        g.Velocity = {0.0, 0.0, 0.0};
        g.StarCount = 0;
    }
    Star& AddStar(double x, double y, INT colour = 10, Vector3 velocity = {0, 0, 0}) {
        Galaxy& g = Universe.GalaxyTable[0];
        Star& s = g.Stars[g.StarCount++];
        s = Star{{x, y, 0.0}, velocity, 0, 0, colour};
        return s;
    }
    uint32_t Entry(int i) const {
        const PALETTEENTRY& e = PaletteRecord->palPalEntry[i];
        return (uint32_t{e.peRed} << 16) | (uint32_t{e.peGreen} << 8) | e.peBlue;
    }
    uint32_t Pixel(int x, int y) const { return window->surface.At(x, y); }
    HWND window = nullptr;
};

// The tick's widths: the baseline (two doubles a register, as on a processor without AVX2,
// forced through the platform's switch) and, where the processor has them, AVX2's four and
// AVX-512's eight; the narrower ones forced through the switches too.
struct TickPath {
    int level;  // 0 baseline, 1 AVX2, 2 AVX-512
    const char* name;
};

std::vector<TickPath> PathsOfThisMachine() {
    std::vector<TickPath> paths{{0, "baseline path"}};
    if (!IsProcessorFeaturePresent(PF_AVX2_INSTRUCTIONS_AVAILABLE)) return paths;
    paths.push_back({1, "AVX2 path"});
    if (IsProcessorFeaturePresent(PF_AVX512F_INSTRUCTIONS_AVAILABLE)) paths.push_back({2, "AVX-512 path"});
    return paths;
}

// Call after every restart: clearing the program state puts the switches back.
void UsePath(const TickPath& path) {
    platform_testing::Fail().processorFeature.remaining = path.level >= 1 ? -1 : 0;
    platform_testing::Fail().processorAvx512.remaining = path.level >= 2 ? -1 : 0;
    EXPECT_EQ(IsProcessorFeaturePresent(PF_AVX2_INSTRUCTIONS_AVAILABLE) != 0, path.level >= 1)
        << "the switches must decide the path the tick takes";
    EXPECT_EQ(IsProcessorFeaturePresent(PF_AVX512F_INSTRUCTIONS_AVAILABLE) != 0, path.level >= 2)
        << "the switches must decide the path the tick takes";
}

// Doubles compared as bit patterns, so that NaNs and signed zeros count too.
void Record(std::vector<uint64_t>& out, const Vector3& v) {
    for (double d : {v.x, v.y, v.z}) out.push_back(std::bit_cast<uint64_t>(d));
}

// The first index where two records differ, or -1.
long FirstDifference(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

}  // namespace

void* operator new(std::size_t n) {
    ++newCalls;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Not inlined: inlined into a `new` expression, the compiler would take the free for a mismatch
// with the standard operator new it assumes.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

TEST_F(Tick, ProjectionTruncatesTheProductTowardZero) {
    Prepare(640, 480);  // ClipRight 641, Scale 160.25, MidX 320
    struct Case {
        double x;
        INT screenX;
        const char* why;
    } cases[] = {
        {-0.5, 240, "-80.125 truncates to -80"},
        {-0.001, 320, "-0.16025 truncates to 0, not -1"},
        {0.006, 320, "0.9615 truncates to 0"},
        {1.0, 480, "160.25 truncates to 160"},
    };
    for (const Case& c : cases) AddStar(c.x, 0.25);
    StepUniverse(window);
    for (int i = 0; i < 4; ++i) {
        const Star& s = Universe.GalaxyTable[0].Stars[i];
        EXPECT_EQ(s.ScreenX, cases[i].screenX) << cases[i].why;
        EXPECT_EQ(s.ScreenY, 280) << "0.25 * 160.25 = 40.06 truncates to 40, plus MidY 240";
        EXPECT_EQ(Pixel(s.ScreenX, s.ScreenY), Entry(10)) << cases[i].why;
    }
}

TEST_F(Tick, FarProjectionsKeepTheLowThirtyTwoBitsOnEveryPath) {
    // 1023 x 767 gives ClipRight 1024, Scale 256 and MidX 512: every product below is exact.
    // Far and near stars alternate, so that vectors of the wide paths hold both kinds.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double x;
        INT screenX;
        const char* why;
    } cases[] = {
        {1.0, 768, "256 is an ordinary product"},
        {(0x1p32 + 7) / 256, 519, "2^32 + 7 keeps its low 32 bits, 7"},
        {0.5, 640, "128 is an ordinary product"},
        {0x1p31 / 256, static_cast<INT>(0x80000200u), "2^31 reads as -2^31, and the middle wraps on"},
        {(0x1p31 + 256) / 256, static_cast<INT>(0x80000300u), "2^31 + 256: its own low bits, not -2^31"},
        {-(0x1p32 + 7) / 256, 505, "-(2^32 + 7) keeps its low 32 bits, -7"},
        {(0x1p63 - 1024) / 256, -512, "the largest product below 2^63 still converts: low bits -1024"},
        {0x1p63 / 256, 512, "2^63 converts to 0"},
        {-0x1p63 / 256, 512, "-2^63 converts to 0"},
        {nan, 512, "not a number converts to 0 (and the star's y turns not a number too)"},
    };
    for (const TickPath& path : PathsOfThisMachine()) {
        SCOPED_TRACE(path.name);
        Restart();
        UsePath(path);
        Prepare(1023, 767);
        for (const Case& c : cases) AddStar(c.x, 0.25);
        StepUniverse(window);
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Star& s = Universe.GalaxyTable[0].Stars[i];
            EXPECT_EQ(s.ScreenX, cases[i].screenX) << cases[i].why;
            EXPECT_EQ(s.ScreenY, std::isnan(cases[i].x) ? 384 : 448) << "0.25 * 256 = 64, plus MidY 384";
        }
    }
}

TEST_F(Tick, EraseAndPlotBoundsStopAtClipMinusDrawSize) {
    // A 9 x 9 client gives ClipRight and ClipBottom 10, Scale 2.5, middle 5; the surface is made
    // 12 x 12 so that a plot the platform would otherwise clip can be seen.
    Prepare(9, 9, 12, 12);
    HDC dc = GetDC(window);
    Star& inside = AddStar(1.6, 0.0);   // projects to x 9 = ClipRight - 1
    Star& outside = AddStar(2.0, 0.4);  // projects to x 10 = ClipRight
    inside.ScreenX = 9;
    inside.ScreenY = 2;
    outside.ScreenX = 10;
    outside.ScreenY = 3;
    SetPixelV(dc, 9, 2, RGB(255, 255, 255));
    SetPixelV(dc, 10, 3, RGB(255, 255, 255));
    StepUniverse(window);
    EXPECT_EQ(Pixel(9, 2), 0u) << "ClipRight - 1 is inside the erase bound";
    EXPECT_EQ(Pixel(10, 3), 0xFFFFFFu) << "ClipRight is outside the erase bound";
    EXPECT_EQ(Pixel(9, 5), Entry(10)) << "ClipRight - 1 is plotted";
    EXPECT_EQ(outside.ScreenX, 10);
    EXPECT_EQ(Pixel(10, 6), 0u) << "ClipRight is not plotted";
}

TEST_F(Tick, WrapPinsOnlyTheScreenCoordinates) {
    struct Case {
        double x, y;
        INT wrap;
        INT screenX, screenY;
        bool drawn;
        const char* why;
    } cases[] = {
        {-2.4, 0.0, 1, 10, 5, false, "left exit is pinned at ClipRight, outside the plot bounds"},
        {2.4, 0.0, 1, 0, 5, true, "right exit is pinned at ClipLeft and drawn in column 0"},
        {0.0, 2.4, 1, 5, 0, true, "bottom exit is pinned at ClipTop and drawn in row 0"},
        {0.0, -2.4, 1, 5, 10, false, "top exit is pinned at ClipBottom and not drawn"},
        {2.0, 0.0, 1, 10, 5, false, "exactly ClipRight is not pinned (strict test) and not drawn"},
        {2.4, 0.0, 0, 11, 5, false, "without wrap the star stays outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Restart();
        Prepare(9, 9);
        SaverSettings.Wrap = c.wrap;
        Star& s = AddStar(c.x, c.y);
        StepUniverse(window);
        EXPECT_EQ(s.ScreenX, c.screenX);
        EXPECT_EQ(s.ScreenY, c.screenY);
        EXPECT_EQ(s.Position.x, c.x) << "the world position is not touched";
        if (c.drawn) {
            EXPECT_EQ(Pixel(s.ScreenX, s.ScreenY), Entry(10));
        }
        int lit = 0;
        for (uint32_t p : PixelColours(window->surface)) lit += p != 0;
        EXPECT_EQ(lit, c.drawn ? 1 : 0);
    }
}

TEST_F(Tick, TrailsKeepThePreviousPixel) {
    for (INT erase : {0, 1}) {
        SCOPED_TRACE(erase ? "trails on" : "trails off");
        Restart();
        Prepare(640, 480);
        SaverSettings.Erase = erase;
        // 10 units per time unit: 0.05 a tick, eight pixels at 160.25 pixels per unit.
        Star& s = AddStar(0.1, 0.1, 20, {10.0, 0.0, 0.0});
        StepUniverse(window);
        INT firstX = s.ScreenX;
        StepUniverse(window);
        ASSERT_NE(s.ScreenX, firstX) << "the star must have moved to another column";
        EXPECT_EQ(Pixel(s.ScreenX, s.ScreenY), Entry(20));
        EXPECT_EQ(Pixel(firstX, s.ScreenY), erase ? Entry(20) : 0u);
    }
}

TEST_F(Tick, EveryStarOfAChunkIsErasedAndReplottedOnEveryPath) {
    // Nine stars a column apart, each moving one column further (two pixels) a tick: the first
    // vectors and a part-filled one. After two ticks exactly their newest pixels are lit.
    constexpr int stars = 9;
    for (const TickPath& path : PathsOfThisMachine()) {
        SCOPED_TRACE(path.name);
        Restart();
        UsePath(path);
        Prepare(639, 479);  // Scale 160: a column is 1/160
        for (int i = 0; i < stars; ++i) AddStar(-0.25 + i * 0.0625, 0.125 - i * 0.03125, 20 + i, {2.5, 0.0, 0.0});
        StepUniverse(window);
        StepUniverse(window);
        std::vector<uint32_t> want(window->surface.bytes.size(), 0);
        for (int i = 0; i < stars; ++i) {
            const Star& s = Universe.GalaxyTable[0].Stars[i];
            want[static_cast<size_t>(s.ScreenY) * 639 + s.ScreenX] = Entry(20 + i);
        }
        const std::vector<uint32_t> got = PixelColours(window->surface);
        for (size_t p = 0; p < want.size(); ++p)
            ASSERT_EQ(got[p], want[p]) << "pixel (" << p % 639 << ", " << p / 639 << ")";
    }
}

TEST_F(Tick, ColoursPastThePaletteGoOutUnchangedAndWrapOnTheSurface) {
    Prepare(640, 480);
    Star& s = AddStar(0.0, 0.0, 287);
    StepUniverse(window);
    EXPECT_EQ(s.Colour, 287);
    EXPECT_EQ(Pixel(320, 240), Entry(32)) << "index 287 shows entry 287 mod 255";
}

TEST_F(Tick, StarOnAGalaxyPointBecomesNaNAndSitsInTheMiddle) {
    Prepare(640, 480);
    Galaxy& g = Universe.GalaxyTable[0];
    g.Mass = 100;
    g.Position = {0.0, 0.0, 0.0};
    g.Velocity = {0.5, 0.0, 0.0};
    Star& s = AddStar(0.0, 0.0, 40);
    s.Position.z = 0.0;
    StepUniverse(window);
    EXPECT_TRUE(std::isnan(s.Velocity.x));
    EXPECT_TRUE(std::isnan(s.Position.y));
    EXPECT_EQ(s.ScreenX, 320);
    EXPECT_EQ(s.ScreenY, 240);
    EXPECT_EQ(Pixel(320, 240), Entry(40));
    EXPECT_FALSE(std::isnan(g.Position.x)) << "a star pulls nothing";
    StepUniverse(window);
    EXPECT_EQ(s.ScreenX, 320);
    EXPECT_EQ(Pixel(320, 240), Entry(40)) << "erased and replotted in the same place";
}

TEST_F(Tick, SingleGalaxyDriftsInAStraightLine) {
    Prepare(640, 480);
    Galaxy& g = Universe.GalaxyTable[0];
    g.Mass = 500;
    g.Position = {-0.5, 0.25, 0.0};
    g.Velocity = {0.25, -0.5, 0.125};
    for (int t = 0; t < 10; ++t) StepUniverse(window);
    EXPECT_EQ(g.Velocity.x, 0.25) << "a lone galaxy feels no pull";
    EXPECT_EQ(g.Velocity.y, -0.5);
    double x = -0.5;
    for (int t = 0; t < 10; ++t) x = 0.25 * 0.005 + x;
    EXPECT_EQ(g.Position.x, x);
}

TEST_F(Tick, SceneLastsTwelveHundredAndOneTicks) {
    HWND w = MakeWindow(64, 48);
    SaverSettings.Cls = 1;
    ASSERT_TRUE(SetUpUniverse(w, 0, 2, 1));
    ASSERT_TRUE(BuildHuePalette());
    StepUniverse(w);
    EXPECT_EQ(Universe.StepCount, 1) << "the building tick moves once and counts";
    EXPECT_EQ(Universe.NeedsReset, 0);
    while (Universe.StepCount < 1200) StepUniverse(w);
    EXPECT_EQ(Universe.NeedsReset, 0) << "1,200 leaves the flag clear";
    StepUniverse(w);
    EXPECT_EQ(Universe.StepCount, 1201);
    EXPECT_EQ(Universe.NeedsReset, 1) << "1,201 sets it";
    StepUniverse(w);
    EXPECT_EQ(Universe.StepCount, 1) << "the 1,202nd tick builds the next scene";
    EXPECT_EQ(Universe.NeedsReset, 0);
}

TEST_F(Tick, FirstTickOfASceneErasesTheOrigin) {
    HWND w = MakeWindow(640, 480);
    SaverSettings.Cls = 0;  // the first reset keeps what the window shows
    SeedRandom(1);
    ASSERT_TRUE(SetUpUniverse(w, 0, 3, 1));
    ASSERT_TRUE(BuildHuePalette());
    SetPixelV(GetDC(w), 0, 0, RGB(255, 255, 255));
    SetPixelV(GetDC(w), 5, 5, RGB(255, 255, 255));
    StepUniverse(w);
    EXPECT_EQ(w->surface.At(0, 0), 0u) << "every star starts at (0, 0) and erases it first";
    EXPECT_EQ(w->surface.At(5, 5), 0xFFFFFFu) << "nothing else is cleared";
}

TEST_F(Tick, NoGalaxyOnlyCounts) {
    HWND w = MakeWindow(32, 32);
    ASSERT_TRUE(SetUpUniverse(w, 0, 0, 1));
    ASSERT_TRUE(BuildHuePalette());
    for (int t = 0; t < 5; ++t) StepUniverse(w);
    EXPECT_EQ(Universe.StepCount, 5);
    for (uint32_t p : PixelColours(w->surface)) ASSERT_EQ(p, 0u);
}

TEST_F(Tick, ObtainsAndFreesNoMemory) {
    HWND w = MakeWindow(320, 200);
    ASSERT_TRUE(SetUpUniverse(w, 0, 8, 1));
    ASSERT_TRUE(BuildHuePalette());
    StepUniverse(w);  // the first realisation of the palette may size the context's table
    long news = newCalls;
    auto before = platform_testing::Count();
    for (int t = 0; t < 1300; ++t) StepUniverse(w);  // crosses a rebuild
    EXPECT_EQ(newCalls, news);
    EXPECT_EQ(platform_testing::Count().heapAllocs, before.heapAllocs);
    EXPECT_EQ(platform_testing::Count().localAllocs, before.localAllocs);
    EXPECT_EQ(platform_testing::Count().heapFrees, before.heapFrees);
}

// Pinned figures after 100 ticks of the seed-1 scene with three galaxies on 640 x 480, on
// every path the processor has: any change to the order of operations, their grouping, or a
// fused multiply-add shows here.
TEST_F(Tick, SeedOneSceneAfterAHundredTicksIsBitExact) {
    for (const TickPath& path : PathsOfThisMachine()) {
        SCOPED_TRACE(path.name);
        Restart();
        UsePath(path);
        HWND w = MakeWindow(640, 480);
        SaverSettings.Cls = 1;
        SeedRandom(1);
        ASSERT_TRUE(SetUpUniverse(w, 0, 3, 1));
        ASSERT_TRUE(BuildHuePalette());
        for (int t = 0; t < 100; ++t) StepUniverse(w);
        const Galaxy& g0 = Universe.GalaxyTable[0];
        const Galaxy& g2 = Universe.GalaxyTable[2];
        EXPECT_EQ(std::bit_cast<uint64_t>(g0.Position.x), 0x3fe1531455ee20afu);
        EXPECT_EQ(std::bit_cast<uint64_t>(g2.Velocity.z), 0xbfd261dee6fdc5ebu);
        EXPECT_EQ(std::bit_cast<uint64_t>(g2.Stars[100].Position.y), 0x3fce6e0531d215d9u);
        EXPECT_EQ(g2.Stars[100].ScreenX, 326);
    }
}

// The paths against each other on a busy scene: eight galaxies whose star counts leave every
// size of part-filled vector and of chunk, each tick's changed pixels in the order they changed
// (the drawing calls), and at the end every record and pixel.
TEST_F(Tick, EveryPathGivesTheSameSceneAndDrawing) {
    const std::vector<TickPath> paths = PathsOfThisMachine();
    if (paths.size() < 2) GTEST_SKIP() << "this processor has the baseline path only";
    struct Case {
        INT wrap, erase;
        const char* why;
    } cases[] = {
        {1, 0, "wrap on, trails off: stars are erased, pinned at the edges and plotted"},
        {0, 1, "wrap off, trails on: stars are only plotted, and leave the area"},
    };
    // At most 175, the fewest a rebuild gives: the records past a galaxy's count are not set.
    // Left in the last vector of eight: 1, 3, 4, 5, 7, 2, none, 6.
    const INT counts[MaxGalaxyCount] = {1, 3, 4, 5, 31, 34, 64, 174};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::vector<uint64_t>> runs(paths.size());
        for (size_t p = 0; p < paths.size(); ++p) {
            Restart();
            UsePath(paths[p]);
            HWND w = MakeWindow(320, 200);
            SaverSettings.Wrap = c.wrap;
            SaverSettings.Erase = c.erase;
            SaverSettings.Cls = 1;
            SeedRandom(7);
            ASSERT_TRUE(SetUpUniverse(w, 0, MaxGalaxyCount, 1));
            ASSERT_TRUE(BuildHuePalette());
            StepUniverse(w);
            for (INT i = 0; i < MaxGalaxyCount; ++i) Universe.GalaxyTable[i].StarCount = counts[i];
            std::vector<uint64_t>& run = runs[p];
            for (int t = 0; t < 300; ++t) {
                w->surface.ClearChanges();
                StepUniverse(w);
                run.insert(run.end(), w->surface.changed.begin(), w->surface.changed.end());
                run.push_back(~uint64_t{0});  // end of a tick
            }
            for (const Galaxy& g : Universe.GalaxyTable) {
                Record(run, g.Position);
                Record(run, g.Velocity);
                for (INT j = 0; j < g.StarCount; ++j) {
                    const Star& s = g.Stars[j];
                    Record(run, s.Position);
                    Record(run, s.Velocity);
                    run.push_back((uint64_t{static_cast<uint32_t>(s.ScreenX)} << 32) | static_cast<uint32_t>(s.ScreenY));
                }
            }
            const std::vector<uint32_t> picture = PixelColours(w->surface);
            run.insert(run.end(), picture.begin(), picture.end());
        }
        for (size_t p = 1; p < paths.size(); ++p)
            EXPECT_EQ(FirstDifference(runs[0], runs[p]), -1)
                << paths[p].name << " against the " << paths[0].name << ", of " << runs[0].size() << " recorded values";
    }
}

TEST_F(Tick, DriftIsNotContractedIntoAFusedMultiplyAdd) {
    // Velocity and position chosen so that v * 0.005 + p rounded once differs from rounding the
    // product first.
    double v = 1.0 + 0x1p-30, p = -0.005;
    ASSERT_NE(std::fma(v, 0.005, p), v * 0.005 + p) << "the chosen values must tell the two apart";
    volatile double product = v * 0.005;
    double separate = product + p;
    for (const TickPath& path : PathsOfThisMachine()) {
        SCOPED_TRACE(path.name);
        Restart();
        UsePath(path);
        Prepare(640, 480);
        Star& s = AddStar(p, 0.0, 10, {v, 0.0, 0.0});
        StepUniverse(window);
        EXPECT_EQ(s.Position.x, separate);
        EXPECT_NE(s.Position.x, std::fma(v, 0.005, p));
    }
}

// The change list the tick's drawing fills, as the display hosts read it.
TEST_F(Tick, ChangeListHoldsEachChangeInOrderUntilItWouldOverflow) {
    HWND w = MakeWindow(300, 300);  // more pixels than the list holds
    HDC dc = GetDC(w);
    Surface& s = w->surface;
    s.ClearChanges();
    const uint32_t white = 0xFFFFFF;
    SetPixelV(dc, 1, 1, RGB(255, 255, 255));
    SetPixelV(dc, 2, 1, RGB(255, 255, 255));
    SetPixelV(dc, 1, 1, RGB(255, 255, 255));
    SetPixelV(dc, 1, 1, 0);
    SetPixelV(dc, 300, 1, RGB(255, 255, 255));
    EXPECT_EQ(s.At(2, 1), white);
    const std::vector<uint32_t> listed(s.changed.begin(), s.changed.end());
    EXPECT_EQ(listed, (std::vector<uint32_t>{301, 302, 301}))
        << "a write of the colour already there is left out; one outside the surface is refused";

    s.ClearChanges();
    EXPECT_TRUE(s.changed.empty());
    int x = 0, y = 2;  // below the pixels already white
    for (size_t n = 0; n < Surface::ChangeListCapacity; ++n, x = (x + 1) % 300, y += x == 0)
        SetPixelV(dc, x, y, RGB(255, 255, 255));
    s.At(0, 0);
    EXPECT_FALSE(s.wholeChanged) << "a full list is still a list";
    EXPECT_EQ(s.changed.size(), Surface::ChangeListCapacity);
    SetPixelV(dc, x, y, RGB(255, 255, 255));
    s.At(0, 0);
    EXPECT_TRUE(s.wholeChanged) << "one change more shows the whole surface instead";
}
