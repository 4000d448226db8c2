// One scene per monitor: a parent process that owns the monitors, and one saver process per
// monitor under it, each with its own universe, on X11 (monitors.cpp).
#pragma once

#include "../x11/x11_check.h"
#include "../x11/randr_monitors.h"
#include "../display/monitor_layout.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace display {

enum class MonitorCover {
    FullScreen,  // a window per monitor, input and grabs held by the parent: any input ends all
    Background,  // a desktop-type window per monitor, below all others; no input, until SIGTERM
};

// Where one monitor's saver process draws.
struct ChildPlace {
    size_t index = 0;         // the monitor's place in the list
    MonitorRect monitor;      // root coordinates
    uint32_t window = 0;      // FullScreen: the parent's window for that monitor, to draw inside
};

// Runs one child per monitor until a key, a button or a move (FullScreen), SIGTERM or SIGINT
// (exit 0), or the end of a child (its status). runChild runs in the forked child, before any
// toolkit; it is seeded with MonitorSeed of the parent's calendar time and its index, and its
// status is the child's. The parent never starts Qt: it holds found's connection. A monitor
// added, removed or moved starts every scene again on the new layout.
int RunMonitorParent(DisplayFound& found, MonitorCover cover, const std::function<int(const ChildPlace&)>& runChild);

}  // namespace display
