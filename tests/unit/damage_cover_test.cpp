// The few rectangles a Wayland commit damages (damage_cover.h): every changed tile covered, never
// more rectangles than allowed, no overlap, little more area than the tiles' own where the
// changes gather in clusters (as around galaxies), and the bounding box when they are spread
// over it.
#include "platform/display/damage_cover.h"
#include "platform/display/damage_grid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using display::CoverLimits;
using display::CoverTiles;

namespace {

// A small model of the tile grid, kept apart from the code under test so that the expected count
// and box come from a plain scan. Marks are one byte per tile, row by row, the same array that
// CoverTiles is given.
struct Grid {
    int columns, rows;
    std::vector<uint8_t> marks;
    // The cast widens before the multiplication, so the size is computed in size_t rather than
    // int.
    Grid(int c, int r) : columns(c), rows(r), marks(static_cast<size_t>(c) * r, 0) {}
    void Mark(int x, int y) {
        // Tiles off the grid are dropped, which lets the random discs run over an edge. Without
        // the test on x, a tile one past the right edge would land in column 0 of the next row.
        if (x >= 0 && y >= 0 && x < columns && y < rows) marks[static_cast<size_t>(y) * columns + x] = 1;
    }
    int64_t Count() const {
        int64_t n = 0;
        // Counts tiles, not calls to Mark: a tile marked twice is still one.
        for (uint8_t m : marks) n += m != 0;
        return n;
    }
    PixelRect Box() const {
        // The starting values are inverted, so the first marked tile sets all four bounds, and x1
        // still at -1 means that no tile was marked.
        int x0 = columns, y0 = rows, x1 = -1, y1 = -1;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
                if (marks[static_cast<size_t>(y) * columns + x]) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        // The bounds are inclusive, hence the + 1: a lone tile at 5,3 gives x0 = x1 = 5 and a
        // width of 1.
        return x1 < 0 ? PixelRect{} : PixelRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }
};

// A plain sum, so overlapping rectangles would count twice. It equals the number of covered tiles
// only because ExpectSound checks separately that none overlap.
int64_t Area(const std::vector<PixelRect>& rects) {
    int64_t a = 0;
    for (const PixelRect& r : rects) a += int64_t{r.width} * r.height;
    return a;
}

// What every cover must be, whatever the input: inside the grid, not empty, not overlapping, at
// most the limit, and over every changed tile.
void ExpectSound(const Grid& g, const std::vector<PixelRect>& cover, const CoverLimits& limits, const std::string& why) {
    EXPECT_LE(static_cast<int>(cover.size()), limits.rects) << why;
    std::vector<uint8_t> covered(g.marks.size(), 0);
    for (const PixelRect& r : cover) {
        // This must be an ASSERT, as the loops below index the covered array by the rectangle and
        // would write outside it. It leaves only this function, so the calling test goes on with
        // its own checks.
        ASSERT_TRUE(r.width > 0 && r.height > 0 && r.x >= 0 && r.y >= 0 && r.x + r.width <= g.columns &&
                    r.y + r.height <= g.rows)
            << why << ": " << r.x << "," << r.y << " " << r.width << "x" << r.height;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) {
                uint8_t& c = covered[static_cast<size_t>(y) * g.columns + x];
                EXPECT_EQ(c, 0) << why << ": tile " << x << "," << y << " covered twice";
                c = 1;
            }
    }
    // Checked one way only: a changed tile must be covered, while a covered tile may be unchanged,
    // as bridged gaps are.
    for (size_t i = 0; i < g.marks.size(); ++i)
        ASSERT_TRUE(g.marks[i] == 0 || covered[i]) << why << ": tile " << i % g.columns << "," << i / g.columns << " left out";
}

}  // namespace

TEST(DamageCover, SmallCasesComeOutAsExpected) {
    struct Case {
        const char* why;
        int columns, rows;
        std::vector<std::pair<int, int>> marked;
        // In order: the most rectangles, the rows in a band, and the weight of a rectangle, which
        // sets how wide a gap must be to be worth a split. Empty braces keep the defaults.
        CoverLimits limits;
        // Compared as a vector, so the order counts too: bands from the top down, and pieces from
        // left to right within a band. Where the marks' own box is the better cover it is expected
        // instead, so a single tile gives 1x1 and not a piece eight rows high.
        std::vector<PixelRect> cover;
    } cases[] = {
        {"nothing changed: nothing sent", 12, 8, {}, {}, {}},
        {"one tile: that tile (its box)", 12, 8, {{5, 3}}, {}, {{5, 3, 1, 1}}},
        {"a row of neighbours: their run", 12, 8, {{2, 5}, {3, 5}, {4, 5}}, {}, {{2, 5, 3, 1}}},
        {"a block: the block", 12, 8, {{4, 4}, {5, 4}, {4, 5}, {5, 5}}, {}, {{4, 4, 2, 2}}},
        // The corners of two squares of 4x4 in opposite corners of a 40x40 grid.
        {"two squares far apart: a band of the lattice's eight rows each, the gaps in them bridged",
         40,
         40,
         {{0, 0}, {3, 0}, {0, 3}, {3, 3}, {36, 36}, {39, 36}, {36, 39}, {39, 39}},
         {},
         {{0, 0, 4, 8}, {36, 32, 4, 8}}},
        {"the same side by side in one band: two pieces of it",
         40,
         8,
         {{0, 0}, {3, 0}, {0, 3}, {3, 3}, {36, 0}, {39, 0}, {36, 3}, {39, 3}},
         {},
         {{0, 0, 4, 8}, {36, 0, 4, 8}}},
        {"bands of four rows, as asked",
         40,
         40,
         {{0, 0}, {3, 0}, {0, 3}, {3, 3}, {36, 36}, {39, 36}, {36, 39}, {39, 39}},
         {16, 4, 16},
         {{0, 0, 4, 4}, {36, 36, 4, 4}}},
        {"five runs far apart in a band: four pieces at most, the narrowest gap bridged",
         100,
         8,
         {{0, 0}, {20, 7}, {40, 0}, {70, 7}, {99, 0}},
         {16, 8, 0},
         {{0, 0, 1, 8}, {20, 0, 21, 8}, {70, 0, 1, 8}, {99, 0, 1, 8}}},
        {"a limit of one: the box whatever the gaps",
         40,
         40,
         {{0, 0}, {3, 3}, {36, 36}, {39, 39}},
         {1, 4, 16},
         {{0, 0, 40, 40}}},
        {"a gap narrower than a rectangle's weight is bridged", 40, 4, {{0, 0}, {2, 3}}, {16, 4, 16}, {{0, 0, 3, 4}}},
        {"weightless rectangles keep even a narrow gap, bands of one row",
         40,
         4,
         {{0, 0}, {2, 0}},
         {16, 1, 0},
         {{0, 0, 1, 1}, {2, 0, 1, 1}}},
        {"the grid's last band is cut to its rows",
         8,
         6,
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {6, 4}, {7, 5}},
         {16, 4, 0},
         {{0, 0, 2, 4}, {6, 4, 2, 2}}},
    };
    // In the case of five runs the gaps are 19, 19, 29 and 28 columns wide. The weight is 0, so
    // only the limit of four pieces forces a bridge, and the expected cover fixes the tie: the
    // second gap of 19 is closed, giving 20 to 40, a width of 21.
    for (const Case& c : cases) {
        Grid g(c.columns, c.rows);
        for (auto [x, y] : c.marked) g.Mark(x, y);
        const std::vector<PixelRect> cover = CoverTiles(g.marks.data(), g.columns, g.rows, c.limits);
        EXPECT_EQ(cover, c.cover) << c.why;
        ExpectSound(g, cover, c.limits, c.why);
    }
}

// Seeded random grids of the size of a 1920x1080 output in 16-pixel tiles (and of 3840x2160 in
// the clustered kind): the sound properties always, and the area against the tiles' and the box's.
TEST(DamageCover, RandomGridsAreCoveredWithinTheLimits) {
    enum Kind { Clustered, Spread, Scattered };
    struct Case {
        const char* why;
        Kind kind;
        int columns, rows, clusters;
        // Also the divisor that turns a count of changed tiles back into the discs' area.
        // Scattered cases do not read it.
        double density;  // of changed tiles within a cluster, or over the grid
    } cases[] = {
        {"eight dense clusters", Clustered, 120, 68, 8, 0.9},
        {"eight clusters, half their tiles changed", Clustered, 120, 68, 8, 0.5},
        {"three clusters", Clustered, 120, 68, 3, 0.8},
        {"eight dense clusters on a 4K grid", Clustered, 240, 135, 8, 0.9},
        {"changes spread over the grid", Spread, 120, 68, 0, 0.3},
        {"sparse changes spread over the grid", Spread, 120, 68, 0, 0.1},
        {"a few stray tiles", Scattered, 120, 68, 0, 0},
    };
    for (const Case& c : cases) {
        // Seeded anew for each case, so adding or reordering cases leaves the others' grids alone.
        // The trials share the generator and so differ from one another. The standard fixes the
        // engine's numbers but not the distributions', so another standard library may draw other
        // grids.
        std::mt19937 random(7);
        for (int trial = 0; trial < 20; ++trial) {
            const std::string why = std::string(c.why) + ", trial " + std::to_string(trial);
            Grid g(c.columns, c.rows);
            if (c.kind == Clustered) {
                // Discs of 6 to 14 tiles' radius, as galaxies a few hundred pixels across.
                std::uniform_int_distribution<int> cx(0, c.columns - 1), cy(0, c.rows - 1), radius(6, 14);
                std::bernoulli_distribution changed(c.density);
                for (int k = 0; k < c.clusters; ++k) {
                    const int x0 = cx(random), y0 = cy(random), r = radius(random);
                    // Scans the square around the disc and keeps the tiles within the radius.
                    // Where discs overlap a tile is drawn again, so at density 0.5 two discs
                    // change it with a chance of 0.75.
                    for (int y = y0 - r; y <= y0 + r; ++y)
                        for (int x = x0 - r; x <= x0 + r; ++x)
                            if ((x - x0) * (x - x0) + (y - y0) * (y - y0) <= r * r && changed(random)) g.Mark(x, y);
                }
            } else if (c.kind == Spread) {
                std::bernoulli_distribution changed(c.density);
                for (int y = 0; y < c.rows; ++y)
                    for (int x = 0; x < c.columns; ++x)
                        if (changed(random)) g.Mark(x, y);
            } else {
                // At least one tile is marked, so the box is never empty here; repeated draws may
                // leave fewer tiles than n.
                std::uniform_int_distribution<int> cx(0, c.columns - 1), cy(0, c.rows - 1), n(1, 40);
                for (int k = n(random); k > 0; --k) g.Mark(cx(random), cy(random));
            }
            const CoverLimits limits;
            const std::vector<PixelRect> cover = CoverTiles(g.marks.data(), g.columns, g.rows, limits);
            ExpectSound(g, cover, limits, why);
            const int64_t tiles = g.Count(), area = Area(cover), box = Area({g.Box()});
            // The bound grows as the density falls: 1000 changed tiles at density 0.5 stand for
            // about 2000 tiles of disc and allow an area of 4000.
            if (c.kind == Clustered) {
                // Around discs, in bands on a lattice of eight rows: within twice the discs' area
                // (the changed tiles over their density).
                EXPECT_LE(area, tiles * 2 / c.density) << why << ": " << area << " for " << tiles << " tiles";
            } else if (c.kind == Spread) {
                // Compared with the marks' box and not the whole grid, since an outer row or
                // column may by chance have no changed tile.
                EXPECT_EQ(cover, std::vector<PixelRect>{g.Box()}) << why << ": changes over the whole grid";
            }
            // Holds for every kind, and is the only check on area that the scattered grids get.
            EXPECT_LE(area, box) << why << ": never more than the box";
        }
    }
}

TEST(DamageCover, TheGridSendsTheCoverInPixelsCutToTheSurface) {
    struct Case {
        const char* why;
        int width, height;
        // Pixel indices, not tiles: 20 * 100 + 40 is the pixel 40,20, which lies in tile 2,1 and
        // so in the rectangle starting at 32,16.
        std::vector<uint32_t> changed;  // y * width + x
        std::vector<PixelRect> rects;
    } cases[] = {
        {"nothing changed", 100, 50, {}, {}},
        {"one pixel: its tile", 100, 50, {20 * 100 + 40}, {{32, 16, 16, 16}}},
        {"the bottom-right pixel: its tile cut at both edges", 100, 50, {49 * 100 + 99}, {{96, 48, 4, 2}}},
        {"two far corners of a wide surface: two rectangles, the second band cut to the surface",
         1000,
         100,
         {0, 99 * 1000 + 999},
         {{0, 0, 16, 64}, {992, 64, 8, 36}}},
    };
    for (const Case& c : cases) {
        display::DamageGrid grid;
        // Reset comes before any marking, because a pixel's index can be split into x and y only
        // once the width is known.
        grid.Reset(c.width, c.height, 16);
        for (uint32_t index : c.changed) grid.MarkPixel(index);
        // Bands of four 16-pixel tiles are 64 pixels high. On the surface of 1000x100 the second
        // band starts at 64 and is cut to 36 rows, and the last column of tiles starts at 992 and
        // is cut to 8 pixels.
        EXPECT_EQ(grid.TakeCover({16, 4, 0}), c.rects) << c.why;
        // These two checks must follow the first TakeCover, as it is the taking that empties the
        // grid.
        EXPECT_TRUE(grid.Empty()) << c.why;
        EXPECT_TRUE(grid.TakeCover().empty()) << c.why << ": taken, the grid is empty";
    }
    display::DamageGrid grid;
    grid.Reset(100, 50, 16);
    // The 7x4 tiles over this surface span 112x64 pixels, so the expected 100x50 also shows the
    // cut at both edges when everything is marked.
    grid.MarkAll();
    const std::vector<PixelRect> whole = {{0, 0, 100, 50}};
    EXPECT_EQ(grid.TakeCover(), whole) << "all marked: the surface whole";
}
