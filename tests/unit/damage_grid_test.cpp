// What a Wayland commit damages and a buffer lacks (16-pixel tiles), and what the Qt window
// flushes (64-pixel ones): changed pixels mark tiles, and the marked tiles come back as runs
// along each row of tiles, cut to the surface.
#include "platform/display/damage_grid.h"

#include <gtest/gtest.h>

#include <vector>

using display::DamageGrid;

TEST(DamageGrid, ChangedPixelsComeBackAsRunsOfTheirTiles) {
    struct Case {
        const char* why;
        int width, height, tile;
        // For a width of 64, index 17 * 64 + 40 is x 40, y 17: tile column 2, row 1, so the
        // rectangle starts at 32, 16.
        std::vector<uint32_t> changed;  // y * width + x
        // Compared as an ordered list: rows top to bottom, runs left to right within a row. Runs
        // join only sideways, so marked tiles one above the other stay separate rectangles.
        std::vector<PixelRect> rects;
    } cases[] = {
        {"nothing changed, nothing damaged", 64, 32, 16, {}, {}},
        {"one pixel: its tile", 64, 32, 16, {17 * 64 + 40}, {{32, 16, 16, 16}}},
        {"two pixels in one tile: that tile once", 64, 32, 16, {0, 15 * 64 + 15}, {{0, 0, 16, 16}}},
        {"neighbouring tiles of a row merge into one run", 64, 32, 16, {5, 20, 35}, {{0, 0, 48, 16}}},
        {"a gap in the row keeps two runs", 64, 32, 16, {5, 50}, {{0, 0, 16, 16}, {48, 0, 16, 16}}},
        {"rows come top to bottom, whatever the order of the changes", 64, 32, 16, {20 * 64 + 1, 3},
         {{0, 0, 16, 16}, {0, 16, 16, 16}}},
        {"tiles at the right and bottom edges are cut to the surface", 40, 20, 16, {39, 19 * 40 + 39},
         {{32, 0, 8, 16}, {32, 16, 8, 4}}},
        {"an index past the surface marks nothing", 40, 20, 16, {40 * 20, 0xFFFFFFFFu}, {}},
        {"64-pixel tiles: the top-left pixel", 200, 100, 64, {0}, {{0, 0, 64, 64}}},
        {"64-pixel tiles: the bottom-right one cut at both edges", 200, 100, 64, {199 + 99 * 200}, {{192, 64, 8, 36}}},
        {"64-pixel tiles: three side by side join", 200, 100, 64, {10, 70, 130}, {{0, 0, 192, 64}}},
        {"64-pixel tiles: a gap keeps tiles apart, rows stay apart", 200, 100, 64, {10, 130, 64 * 200 + 10},
         {{0, 0, 64, 64}, {128, 0, 64, 64}, {0, 64, 64, 36}}},
        {"64-pixel tiles: many pixels in one tile make one", 200, 100, 64, {5, 6, 7, 200 + 5}, {{0, 0, 64, 64}}},
    };
    for (const Case& c : cases) {
        DamageGrid grid;
        // An index has meaning only with this size: 800 lies past a 40 by 20 surface, but is x 32,
        // y 12 on a 64 by 32 one.
        grid.Reset(c.width, c.height, c.tile);
        for (uint32_t index : c.changed) grid.MarkPixel(index);
        // Asked before Take, which clears the marks. An index past the surface must leave the grid
        // empty too.
        EXPECT_EQ(grid.Empty(), c.rects.empty()) << c.why;
        EXPECT_EQ(grid.Take(), c.rects) << c.why;
        EXPECT_TRUE(grid.Empty()) << c.why << ": taking empties the grid";
        EXPECT_TRUE(grid.Take().empty()) << c.why;
    }
}

TEST(DamageGrid, MarkingAllDamagesEveryRowWhole) {
    DamageGrid grid;
    grid.Reset(50, 40, 16);
    grid.MarkPixel(3);
    // The pixel marked before must not add or split a rectangle.
    grid.MarkAll();
    // Width 50 needs four tile columns, the last cut to 2 pixels; height 40 leaves 8 for the third
    // row.
    const std::vector<PixelRect> want = {{0, 0, 50, 16}, {0, 16, 50, 16}, {0, 32, 50, 8}};
    EXPECT_EQ(grid.Take(), want);
}
