// What the saver asks of an X display before its scene starts: which monitor a window it is given
// stands on (the saver seeds its encounter as the monitors' parent seeds that monitor's, so
// that savers started together in windows on several monitors, as saver daemons start them,
// differ), and the scale the desktop asks for.
#pragma once

#include <cstddef>
#include <cstdint>

struct xcb_connection_t;

namespace display {

// The place in ReportedMonitors of the monitor holding the window's centre; 0 when none holds
// it, without RandR, or when the window is gone.
size_t MonitorOfWindow(xcb_connection_t* c, uint32_t window);

// round(Xft.dpi / 96) from the default screen's root RESOURCE_MANAGER (what xrdb loads), from 1
// to MaxScale; 1 when the desktop says nothing.
int DesktopScale(xcb_connection_t* c);

}  // namespace display
