// The monitors RandR reports: what the monitors' parent lays its scenes out on, and what a saver
// given a window finds the window's monitor among.
#pragma once

#include "../display/monitor_layout.h"

#include <xcb/xcb.h>

#include <vector>

namespace display {

// The monitors RandR reports on the display's default screen that can show a scene (see
// UsableMonitors), the primary first, clipped to the root; empty without RandR 1.5.
std::vector<MonitorRect> ReportedMonitors(xcb_connection_t* c);

}  // namespace display
