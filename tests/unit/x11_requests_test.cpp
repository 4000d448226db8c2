// The X11 output's requests, without a connection: grouping changed pixels by colour into point requests (from
// the colours the surface tallied as it was drawn, or from a plain list),
// cutting a whole image into put-image strips, the exposed area merged and converting colours to a
// visual's pixels.
#include "platform/x11/x11_requests.h"
#include "platform/core/objects.h"
#include "surface_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>

using x11::ColourGrouper;
using x11::Point;

namespace {

struct Frame {
    int width;
    std::vector<uint32_t> pixels;
    std::vector<uint32_t> changed;
};

// What each colour should get: the set of its changed points.
std::map<uint32_t, std::set<std::pair<int, int>>> Expected(const Frame& f) {
    std::map<uint32_t, std::set<std::pair<int, int>>> want;
    for (uint32_t i : f.changed) want[f.pixels[i]].insert({int(i % f.width), int(i / f.width)});
    return want;
}

// The grouper's runs: each colour once, every changed pixel once, in its final colour.
void ExpectRuns(const ColourGrouper& g, const Frame& f, const std::string& why) {
    std::map<uint32_t, std::set<std::pair<int, int>>> got;
    size_t total = 0;
    std::set<uint32_t> colours;
    for (const x11::ColourRun& r : g.runs()) {
        EXPECT_TRUE(colours.insert(r.rgb).second) << why << ": colour " << std::hex << r.rgb << " in two runs";
        ASSERT_LE(size_t{r.first} + r.count, g.points().size()) << why;
        for (uint32_t k = 0; k < r.count; ++k) {
            const Point& p = g.points()[r.first + k];
            got[r.rgb].insert({p.x, p.y});
        }
        total += r.count;
    }
    EXPECT_EQ(total, f.changed.size()) << why << ": every changed pixel is sent exactly once";
    EXPECT_EQ(got, Expected(f)) << why;
}

// The frame grouped from its words and, when its colours fit 256 indices, from indices of them.
void ExpectGrouped(ColourGrouper& g, const Frame& f, const char* why) {
    g.Group(f.pixels.data(), f.width, f.changed.data(), f.changed.size());
    ExpectRuns(g, f, why);
    std::map<uint32_t, uint8_t> index;
    std::vector<uint32_t> colours(256, 0);
    std::vector<uint8_t> indices(f.pixels.size());
    for (size_t i = 0; i < f.pixels.size(); ++i) {
        const auto [at, added] = index.emplace(f.pixels[i], static_cast<uint8_t>(index.size()));
        if (index.size() > 256) return;
        colours[at->second] = f.pixels[i];
        indices[i] = at->second;
    }
    g.Group(indices.data(), colours.data(), f.width, f.changed.data(), f.changed.size());
    ExpectRuns(g, f, std::string(why) + ", from indices");
}

}  // namespace

TEST(ColourGrouper, EachChangedPixelGoesOutOnceInItsFinalColour) {
    ColourGrouper g;
    struct Case {
        Frame frame;
        const char* why;
    } cases[] = {
        {{4, {0, 0, 0, 0, 0, 0, 0, 0}, {}}, "nothing changed: no run"},
        {{4, {0, 0x00FF00, 0, 0, 0, 0, 0, 0x00FF00}, {1, 7}}, "one colour, two points"},
        {{3, {0xFF0000, 0, 0x0000FF, 0, 0xFF0000, 0, 0x0000FF, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
         "three colours interleaved, black (an erase) among them"},
        {{2, {0x123456, 0x123457}, {1, 0}}, "neighbouring colours stay apart; order of changes kept free"},
    };
    for (const Case& c : cases) {
        ExpectGrouped(g, c.frame, c.why);
        if (c.frame.changed.empty()) {
            EXPECT_TRUE(g.runs().empty()) << c.why;
        }
    }
    // Two points of one colour in the second case come out as one run of two.
    g.Group(cases[1].frame.pixels.data(), 4, cases[1].frame.changed.data(), 2);
    ASSERT_EQ(g.runs().size(), 1u);
    EXPECT_EQ(g.runs()[0].count, 2u);
}

TEST(ColourGrouper, LargeFramesWithManyColoursReusingStorage) {
    // A tick of the saver: up to 257 colours (32 per galaxy band, black for erases) over a
    // full-HD surface, thousands of changes, grouped from words and (up to 256 colours) from
    // indices; then a smaller frame through the same grouper, whose table still holds the
    // first frame's colours.
    std::mt19937 random(7);
    ColourGrouper g;
    for (auto [changes, colourCount, why] : {std::tuple{20000, 257, "hue bands and black"},
                                             std::tuple{20000, 256, "as many colours as indices hold"},
                                             std::tuple{60000, 40000, "more colours than the table's first size"},
                                             std::tuple{5, 3, "small frame after a large one"}}) {
        Frame f{1920, std::vector<uint32_t>(1920u * 1080u, 0), {}};
        std::set<uint32_t> used;
        while (f.changed.size() < size_t(changes)) {
            uint32_t i = random() % f.pixels.size();
            if (!used.insert(i).second) continue;
            f.pixels[i] = (random() % colourCount) * 0x010203u & 0xFFFFFFu;
            f.changed.push_back(i);
        }
        ExpectGrouped(g, f, why);
    }
}

TEST(PointsPerRequest, FitsTheRequestWithRoomForTheBigLength) {
    struct Case {
        uint32_t maxWords;
        uint32_t points;
    } cases[] = {
        {65535, 65531},  // core limit: header 3 words + extended length 1
        {4194303, 4194299},
        {5, 1},
        {2, 1},  // an absurd server still makes progress
    };
    for (const Case& c : cases) {
        EXPECT_EQ(x11::PointsPerRequest(c.maxWords), c.points) << c.maxWords;
        if (c.maxWords > 4) {
            EXPECT_LE(c.points + x11::PolyPointHeaderWords + x11::BigLengthWord, c.maxWords);
        }
    }
}

// Exposed rectangles of a window, in device pixels, become the surface pixels they touch (a
// surface of 100 x 80 here), merged where they meet, so that a storm of them is sent once.
TEST(ExposedArea, TheSurfacePixelsExposedMergedWhereTheyMeet) {
    struct Expose {
        int x, y, w, h;
    };
    struct Case {
        std::vector<Expose> exposes;
        int originX, originY, scale;
        std::vector<x11::SurfaceRect> want;
        const char* why;
    } cases[] = {
        {{{10, 20, 30, 5}}, 0, 0, 1, {{10, 20, 30, 5}}, "one rectangle as it is"},
        {{{3, 3, 4, 4}}, 0, 0, 2, {{1, 1, 3, 3}}, "at scale 2: every block it touches"},
        {{{90, 70, 50, 50}}, 0, 0, 1, {{90, 70, 10, 10}}, "clipped to the surface"},
        {{{100, 0, 10, 10}, {0, 80, 10, 10}, {5, 5, 0, 3}}, 0, 0, 1, {}, "beside the surface, or empty: nothing"},
        {{{300, 50, 10, 10}}, 0, 0, 3, {}, "past the surface's last block at scale 3"},
        {{{15, 25, 10, 10}}, 10, 20, 1, {{5, 5, 10, 10}}, "a surface placed off the window's corner"},
        {{{0, 0, 8, 8}, {0, 0, 8, 8}, {0, 0, 8, 8}}, 0, 0, 1, {{0, 0, 8, 8}}, "the same part again and again: once"},
        {{{10, 10, 50, 40}, {40, 30, 50, 40}}, 0, 0, 1, {{10, 10, 80, 60}}, "overlapping: the box around both"},
        {{{0, 0, 10, 10}, {10, 0, 10, 10}}, 0, 0, 1, {{0, 0, 20, 10}}, "side by side: one"},
        {{{0, 0, 10, 10}, {50, 50, 10, 10}}, 0, 0, 1, {{0, 0, 10, 10}, {50, 50, 10, 10}}, "apart: each alone"},
        {{{0, 0, 10, 10}, {50, 0, 10, 10}, {5, 0, 50, 2}}, 0, 0, 1, {{0, 0, 60, 10}},
         "one that meets two: all three in one"},
    };
    for (const Case& c : cases) {
        x11::ExposedArea area;
        for (const Expose& e : c.exposes) area.Add(e.x, e.y, e.w, e.h, c.originX, c.originY, c.scale, 100, 80);
        ASSERT_EQ(area.rects().size(), c.want.size()) << c.why;
        for (size_t i = 0; i < c.want.size(); ++i) {
            const x11::SurfaceRect& got = area.rects()[i];
            EXPECT_EQ(std::tie(got.x, got.y, got.width, got.height),
                      std::tie(c.want[i].x, c.want[i].y, c.want[i].width, c.want[i].height))
                << c.why << ", rectangle " << i;
        }
        EXPECT_EQ(area.empty(), c.want.empty()) << c.why;
    }
    // Past the cap of rectangles apart, one box around them all; Clear forgets it.
    x11::ExposedArea many;
    for (int i = 0; i <= int(x11::ExposedArea::RectsCap); ++i) many.Add(i * 5, i * 4, 2, 2, 0, 0, 1, 100, 80);
    ASSERT_EQ(many.rects().size(), 1u);
    const x11::SurfaceRect& all = many.rects().front();
    const int last = int(x11::ExposedArea::RectsCap);
    EXPECT_EQ(std::tie(all.x, all.y, all.width, all.height), std::make_tuple(0, 0, last * 5 + 2, last * 4 + 2));
    many.Clear();
    EXPECT_TRUE(many.empty());
}

TEST(PutImageStrips, CoverEveryPixelOnceWithinTheRequestSize) {
    struct Case {
        int width, height;
        uint32_t maxWords;
        size_t strips;
        const char* why;
    } cases[] = {
        {1920, 1080, 65535, 32, "core limit: 34 rows of 1920 words a strip"},
        {1920, 1080, 262144, 8, "capped request: 136 rows a strip"},
        {1920, 1080, 4194303, 1, "big requests: the whole image at once"},
        {320, 240, 65535, 2, "a small preview: 204 rows, then the rest"},
        {100000, 2, 65535, 4, "a row longer than a request is cut into pieces"},
        {7, 1, 1000, 1, "one row"},
        {0, 10, 65535, 0, "no area, no request"},
    };
    for (const Case& c : cases) {
        std::vector<x11::Strip> strips = x11::PutImageStrips(c.width, c.height, c.maxWords);
        EXPECT_EQ(strips.size(), c.strips) << c.why;
        std::vector<int> covered(size_t(std::max(c.width, 0)) * std::max(c.height, 0), 0);
        for (const x11::Strip& s : strips) {
            EXPECT_LE(uint32_t(s.width) * uint32_t(s.height) + x11::PutImageHeaderWords + x11::BigLengthWord,
                      c.maxWords)
                << c.why;
            ASSERT_GE(s.x, 0);
            ASSERT_LE(s.x + s.width, c.width) << c.why;
            ASSERT_LE(s.y + s.height, c.height) << c.why;
            // A strip narrower than the image is one row: its data is contiguous in the surface.
            if (s.width < c.width) {
                EXPECT_EQ(s.height, 1) << c.why;
            }
            for (int y = s.y; y < s.y + s.height; ++y)
                for (int x = s.x; x < s.x + s.width; ++x) ++covered[size_t(y) * c.width + x];
        }
        for (int n : covered) ASSERT_EQ(n, 1) << c.why << ": a pixel sent " << n << " times";
    }
}

TEST(PixelFormat, AcceptsOnly24And32BitTrueColorAndConvertsExactly) {
    struct Case {
        x11::PixelFormat f;
        bool supported;
        uint32_t pixelOf123456;  // the pixel value of 0x123456
        bool native;
        const char* why;
    } cases[] = {
        {{true, 24, 32, 0xFF0000, 0xFF00, 0xFF, false}, true, 0x123456, true, "the usual depth 24: as it is"},
        {{true, 32, 32, 0xFF0000, 0xFF00, 0xFF, false}, true, 0xFF123456, false, "depth 32: alpha opaque"},
        {{true, 24, 32, 0xFF, 0xFF00, 0xFF0000, false}, true, 0x563412, false, "blue-green-red order"},
        {{true, 24, 32, 0xFF0000, 0xFF00, 0xFF, true}, true, 0x123456, false, "big-endian images are swapped"},
        {{true, 16, 16, 0xF800, 0x7E0, 0x1F, false}, false, 0, false, "16-bit visuals are refused"},
        {{false, 24, 32, 0xFF0000, 0xFF00, 0xFF, false}, false, 0, false, "a colour-mapped visual is refused"},
        {{true, 24, 24, 0xFF0000, 0xFF00, 0xFF, false}, false, 0, false, "packed 24-bit pixels are refused"},
        {{true, 30, 32, 0x3FF00000, 0xFFC00, 0x3FF, false}, false, 0, false, "10-bit channels are refused"},
    };
    for (const Case& c : cases) {
        std::string why = c.f.Check();
        EXPECT_EQ(why.empty(), c.supported) << c.why << ": " << why;
        if (!c.supported) {
            EXPECT_NE(why.find("not supported"), std::string::npos) << c.why;
            continue;
        }
        EXPECT_EQ(c.f.Convert(0x123456), c.pixelOf123456) << c.why;
        EXPECT_EQ(c.f.IsNative(), c.native) << c.why;
        // Image data the server sends reads back as the colour it was sent as.
        for (uint32_t rgb : {0x123456u, 0xFFFFFFu, 0u, 0xFF0001u})
            EXPECT_EQ(c.f.Rgb(c.f.ImageWord(rgb)), rgb) << c.why << ": " << std::hex << rgb;
        if (c.f.IsNative()) {
            EXPECT_EQ(c.f.ImageWord(0xABCDEF), 0xABCDEFu) << c.why;
        }
    }
    x11::PixelFormat swapped{true, 24, 32, 0xFF0000, 0xFF00, 0xFF, true};
    EXPECT_EQ(swapped.ImageWord(0x123456), 0x56341200u) << "image words in the server's byte order";
    EXPECT_EQ(swapped.Rgb(0x56341200u), 0x123456u) << "and read back from it";
    x11::PixelFormat deep{true, 32, 32, 0xFF0000, 0xFF00, 0xFF, false};
    EXPECT_EQ(deep.Rgb(0x7F123456u), 0x123456u) << "a 32-bit picture's alpha is no part of its colour";
}

namespace {

struct Write {
    int x, y;
    uint32_t rgb;
};
using Points = std::map<uint32_t, std::set<std::pair<int, int>>>;

// The points placed from the surface's own tally after one frame of writes.
Points PlacedFrom(Surface& s, ColourGrouper& g, const std::vector<Write>& writes, const char* why) {
    for (const Write& w : writes) s.Queue(w.x, w.y, w.rgb);
    s.Flush();
    x11::GroupChanges(g, s);
    Points got;
    std::set<std::pair<int, int>> seen;
    for (const x11::ColourRun& r : g.runs()) {
        std::set<std::pair<int, int>> run;
        for (uint32_t k = 0; k < r.count; ++k) run.insert({g.points()[r.first + k].x, g.points()[r.first + k].y});
        for (const auto& p : run) EXPECT_TRUE(seen.insert(p).second) << why << ": a point in two colours";
        got[r.rgb] = run;
    }
    std::erase_if(got, [](const auto& entry) { return entry.second.empty(); });
    return got;
}

}  // namespace

// The colours the surface numbered while drawing, placed with no look-up of their own: each
// changed pixel goes out in the colour it has at the end of the frame, and in no other (a
// pixel that came back to a colour it had earlier in the frame may go out twice in it).
TEST(ColourGrouper, PlacesTheSurfaceTallyInEachPixelsFinalColour) {
    constexpr uint32_t Red = 0xFF0000, Green = 0x00FF00, Blue = 0x0000FF;
    struct Case {
        std::vector<Write> writes;
        Points out;
        const char* why;
    } cases[] = {
        {{{1, 0, Red}, {2, 0, Green}, {3, 0, Red}}, {{Red, {{1, 0}, {3, 0}}}, {Green, {{2, 0}}}},
         "plots of two colours, interleaved"},
        {{{1, 0, Red}, {1, 0, 0}, {1, 0, Blue}}, {{Blue, {{1, 0}}}},
         "plotted, erased, replotted by another star: its last colour only"},
        {{{2, 1, Green}, {2, 1, 0}}, {{0, {{2, 1}}}}, "plotted, then erased by a later star: black, never green"},
        {{{4, 2, Red}, {4, 2, Blue}, {5, 2, Blue}, {5, 2, Red}}, {{Red, {{5, 2}}}, {Blue, {{4, 2}}}},
         "two pixels written in opposite orders, which no order of colours would get right"},
        {{{6, 3, Green}, {6, 3, Green}}, {{Green, {{6, 3}}}}, "the same colour twice: changed once"},
        {{{7, 3, Blue}, {7, 3, Red}, {7, 3, Blue}}, {{Blue, {{7, 3}}}}, "back to a colour of earlier in the frame"},
    };
    ColourGrouper g;
    // Indices, their number the index itself, and words, numbered by the tally.
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "words" : "bytes");
        for (const Case& c : cases) {
            Surface s;
            ASSERT_TRUE(s.Resize(8, 4));
            if (wide) TakeWords(s);
            ASSERT_TRUE(s.TallyColours());
            s.ClearChanges();
            EXPECT_EQ(PlacedFrom(s, g, c.writes, c.why), c.out) << c.why;
            EXPECT_FALSE(s.wholeChanged) << c.why;
        }

        // Frames after frames: colours keep their numbers, met in any order, and the counts
        // start again each frame.
        Surface s;
        ASSERT_TRUE(s.Resize(8, 4));
        if (wide) TakeWords(s);
        ASSERT_TRUE(s.TallyColours());
        s.ClearChanges();
        EXPECT_EQ(PlacedFrom(s, g, {{0, 0, Red}, {1, 0, Green}}, "first frame"),
                  (Points{{Red, {{0, 0}}}, {Green, {{1, 0}}}}));
        s.ClearChanges();
        EXPECT_EQ(PlacedFrom(s, g, {{2, 0, Blue}, {0, 0, Green}, {1, 0, 0}}, "second frame"),
                  (Points{{Blue, {{2, 0}}}, {Green, {{0, 0}}}, {0, {{1, 0}}}}));
    }
}

// When the list stands for the whole surface, and when it gives up on it.
TEST(ColourGrouper, BlackFillsListFromBlackAndTooManyColoursShowTheWhole) {
    Surface s;
    ASSERT_TRUE(s.Resize(64, 64));
    ASSERT_TRUE(s.TallyColours());
    EXPECT_TRUE(s.wholeChanged && s.fromBlack) << "a new surface is black: the list holds what is drawn on it";
    s.ClearToBlack();
    s.Queue(3, 3, 0x123456);
    s.Flush();
    EXPECT_EQ(s.changed.size(), 1u);
    s.ClearToBlack();
    EXPECT_EQ(s.At(3, 3), 0u) << "a surface drawn on since it was black is filled again";
    s.Queue(3, 3, 0x123456);
    s.Flush();
    s.ClearChanges();

    s.Queue(5, 5, 0xABCDEF);
    s.ClearToBlack();
    s.Queue(6, 6, 0x00FF00);
    s.Flush();
    EXPECT_TRUE(s.wholeChanged && s.fromBlack) << "blacked whole";
    EXPECT_EQ(s.At(5, 5), 0u) << "a write before the fill is painted over";
    EXPECT_EQ(std::vector<uint32_t>(s.changed.begin(), s.changed.end()), std::vector<uint32_t>{6 * 64 + 6})
        << "only the changes after the fill";
    ColourGrouper g;
    x11::GroupChanges(g, s);
    ASSERT_EQ(g.runs().size(), 1u);
    EXPECT_EQ(g.runs()[0].rgb, 0x00FF00u) << "the colours before the fill are not counted";
    s.ClearChanges();

    // One colour more than the tally of words holds, in one frame, on a surface of its own:
    // shown whole from then on.
    ASSERT_TRUE(s.Resize(64, 64));
    TakeWords(s);
    s.ClearChanges();
    uint32_t n = 0;
    for (; n < ChangeList::ColourLimit; ++n) s.Queue(int(n % 64), int(n / 64), 0x010000 + n);
    s.Flush();
    EXPECT_FALSE(s.wholeChanged) << "as many colours as the tally holds are still a list";
    s.Queue(int(n % 64), int(n / 64), 0x010000 + n);
    s.Queue(int(n % 64) + 1, int(n / 64), 0x010000 + 1);
    s.Flush();
    EXPECT_TRUE(s.wholeChanged && !s.fromBlack) << "one colour more: the whole surface";
    EXPECT_EQ(s.At(int(n % 64) + 1, int(n / 64)), 0x010001u) << "the writes past the full tally still land";
    s.ClearChanges();
    s.Queue(0, 63, 0x777777);
    s.Flush();
    EXPECT_FALSE(s.wholeChanged) << "the next frame numbers its colours afresh";
    EXPECT_EQ(s.changed.size(), 1u);
}
