// When a saver window counts as seen, and so ticks: what the X11 outputs decide from the
// server's map, visibility and DPMS reports.
#include "platform/display/sight.h"

#include <gtest/gtest.h>

using display::Obscured;
using display::Sight;

// The rows settle which report outweighs which: an unmapped window or a monitor that is off is
// unseen whatever else holds, while a compositing manager changes the answer just for a window
// that is wholly covered.
TEST(Sight, TicksOnlyWhileSomethingOfTheWindowCanBeSeen) {
    struct Case {
        const char* why;
        // Filled by position: own window mapped, parent mapped, how far covered, compositing
        // manager present, monitor off. Swapping two flags would still compile.
        Sight sight;
        bool seen;
    } cases[] = {
        {"mapped and uncovered", {true, true, Obscured::No, false, false}, true},
        {"partly covered still shows stars", {true, true, Obscured::Partly, false, false}, true},
        {"wholly covered, no compositing manager", {true, true, Obscured::Fully, false, false}, false},
        {"wholly covered by what a compositing manager may paint translucent",
         {true, true, Obscured::Fully, true, false}, true},
        {"our window unmapped", {false, true, Obscured::No, false, false}, false},
        {"the given parent unmapped", {true, false, Obscured::No, false, false}, false},
        {"unmapped even under a compositing manager", {false, true, Obscured::No, true, false}, false},
        {"the monitor off by DPMS", {true, true, Obscured::No, false, true}, false},
        {"the monitor off, whatever a compositing manager shows", {true, true, Obscured::Partly, true, true}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(display::CanBeSeen(c.sight), c.seen) << c.why;
}
