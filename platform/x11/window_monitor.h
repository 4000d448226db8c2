// Which monitor a window the saver is given stands on, asked before Qt starts: the saver seeds
// its encounter as the monitors' parent seeds that monitor's, so that savers started together
// in windows on several monitors (one per monitor, as saver daemons start them) differ.
#pragma once

#include <cstddef>
#include <cstdint>

struct xcb_connection_t;

namespace display {

// The place in ReportedMonitors of the monitor holding the window's centre; 0 when none holds
// it, without RandR, or when the window is gone.
size_t MonitorOfWindow(xcb_connection_t* c, uint32_t window);

}  // namespace display
