// The monitors a scene each, as a pure part without Qt or X: which of the reported monitors get
// a scene, and the seed of each one's universe. The X11 parent (monitors/monitors.cpp) asks
// RandR and hands the answer here.
#pragma once

#include "../core/scene_seed.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace display {

struct MonitorRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const MonitorRect&) const = default;
};

// The reported monitors clipped to the root window, in the order given (RandR lists the primary
// first). A monitor wholly off the root, or of no area, gets nothing; a repeat of an earlier
// rectangle (a cloned output) shares that one's scene instead of stacking a second on it.
inline std::vector<MonitorRect> UsableMonitors(const std::vector<MonitorRect>& reported, int rootWidth,
                                               int rootHeight) {
    std::vector<MonitorRect> usable;
    for (const MonitorRect& m : reported) {
        const int left = std::max(m.x, 0), top = std::max(m.y, 0);
        // In 64 bits: a hand-made monitor may claim any size.
        const auto right = static_cast<int>(std::min<int64_t>(int64_t{m.x} + m.width, rootWidth));
        const auto bottom = static_cast<int>(std::min<int64_t>(int64_t{m.y} + m.height, rootHeight));
        if (m.width <= 0 || m.height <= 0 || right <= left || bottom <= top) continue;
        const MonitorRect clipped{left, top, right - left, bottom - top};
        if (std::find(usable.begin(), usable.end(), clipped) == usable.end()) usable.push_back(clipped);
    }
    return usable;
}

// Monitor i's universe: the seed every screen of a run of several gets (scene_seed.h), so that
// monitor 0 keeps the seed a single scene would have.
inline uint32_t MonitorSeed(uint32_t base, size_t index) { return SceneSeed(base, index); }

// The place in the list of the first monitor that holds the point (a window's centre, in root
// coordinates): a window the saver is given is seeded as that monitor's scene would be. A point
// on no monitor is monitor 0's.
inline size_t MonitorHolding(const std::vector<MonitorRect>& monitors, int x, int y) {
    for (size_t i = 0; i < monitors.size(); ++i) {
        const MonitorRect& m = monitors[i];
        if (x >= m.x && y >= m.y && int64_t{x} < int64_t{m.x} + m.width && int64_t{y} < int64_t{m.y} + m.height)
            return i;
    }
    return 0;
}

}  // namespace display
