// Which reported monitors get a scene of their own, and how each scene is seeded.
#include "platform/display/monitor_layout.h"

#include <gtest/gtest.h>

#include <set>

using display::MonitorRect;

TEST(MonitorLayout, UsableMonitorsAreClippedToTheRootAndNeverRepeated) {
    // The root is 3840 by 1080 in every case. A monitor at -100, -50 of 800 by 600 ends at 700,
    // 550, so 700 by 550 of it remains. In the near-limit case 100 + 2147483647 does not fit an
    // int, so the far edge can't be found by plain int addition.
    struct Case {
        const char* why;
        std::vector<MonitorRect> reported;
        std::vector<MonitorRect> usable;
    } cases[] = {
        {"two side by side stay as they are, in the order given",
         {{1920, 0, 1920, 1080}, {0, 0, 1920, 1080}},
         {{1920, 0, 1920, 1080}, {0, 0, 1920, 1080}}},
        {"a cloned output shares the first one's scene",
         {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, {1920, 0, 1920, 1080}},
         {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}}},
        {"a monitor hanging over the root's edges is cut to it",
         {{-100, -50, 800, 600}, {3500, 900, 1000, 1000}},
         {{0, 0, 700, 550}, {3500, 900, 340, 180}}},
        {"off the root, or of no area: no scene",
         {{3840, 0, 100, 100}, {0, 1080, 10, 10}, {10, 10, 0, 10}, {10, 10, 10, -5}, {0, 0, 100, 100}},
         {{0, 0, 100, 100}}},
        {"sizes near the limit of an int do not wrap around",
         {{100, 100, 2147483647, 2147483647}},
         {{100, 100, 3740, 980}}},
        {"overlapping but different monitors each get a scene",
         {{0, 0, 1920, 1080}, {960, 0, 1920, 1080}},
         {{0, 0, 1920, 1080}, {960, 0, 1920, 1080}}},
        {"nothing reported, nothing usable", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(display::UsableMonitors(c.reported, 3840, 1080), c.usable) << c.why;
}

// Monitor 0 keeps the seed of a single scene; the others differ from it and from each other,
// and from what any run started within a year of it would use on its first monitor.
TEST(MonitorLayout, EachMonitorHasASeedOfItsOwn) {
    // The largest base makes an offset added to it wrap past zero, which must not bring two seeds
    // together.
    for (uint32_t base : {0u, 1766000000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(display::MonitorSeed(base, 0), base);
        std::set<uint32_t> seen;
        for (size_t i = 0; i < 16; ++i) {
            const uint32_t seed = display::MonitorSeed(base, i);
            EXPECT_TRUE(seen.insert(seed).second) << "monitor " << i << " repeats a seed";
            // Monitor 0's seed is the base itself, at distance 0, so the distance check can't
            // apply to it. It is already in the set, so a later monitor that repeats the base
            // still fails.
            if (i == 0) continue;
            const uint32_t apart = seed - base;
            // Seeds lie on a circle of 2^32 values, and the smaller of the two unsigned
            // differences is the shorter way round. A seed one below the base gives apart =
            // 0xFFFFFFFF and 0u - apart = 1, so it counts as 1 away, not as far off.
            EXPECT_GT(std::min(apart, 0u - apart), 366u * 86400u) << "monitor " << i << " of base " << base;
        }
    }
}

// A given window is seeded as the scene of the monitor holding its centre.
TEST(MonitorLayout, TheMonitorHoldingAPointIsTheFirstThatContainsIt) {
    const std::vector<MonitorRect> sideBySide = {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}};
    // The last two entries are equal on purpose: the point 500, 500 lies in both, and index 1 must
    // win over 2.
    const std::vector<MonitorRect> primaryRight = {{1920, 0, 1280, 1024}, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}};
    struct Case {
        const char* why;
        // A reference, so the named lists must outlive the table; the empty list in the last row
        // is a temporary that lives as long as the table.
        const std::vector<MonitorRect>& monitors;
        int x, y;
        // 0 is also the answer when no monitor holds the point, even for an empty list, so it does
        // not prove a hit or that an entry 0 exists.
        size_t index;
    } cases[] = {
        {"the left monitor's centre", sideBySide, 960, 540, 0},
        {"the right monitor's centre", sideBySide, 2880, 540, 1},
        {"the first column of the right monitor is the right one's", sideBySide, 1920, 0, 1},
        {"the last column of the left monitor is the left one's", sideBySide, 1919, 1079, 0},
        {"below every monitor: monitor 0's", sideBySide, 100, 1080, 0},
        {"left of every monitor: monitor 0's", sideBySide, -1, 10, 0},
        {"the list's order counts, not the place on the screen", primaryRight, 2000, 100, 0},
        {"of two that hold it, the first", primaryRight, 500, 500, 1},
        {"no monitors at all", {}, 5, 5, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(display::MonitorHolding(c.monitors, c.x, c.y), c.index) << c.why;
}
