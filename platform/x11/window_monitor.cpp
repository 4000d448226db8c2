// The monitor of a given window (window_monitor.h): its centre in root coordinates, looked up
// in the list the monitors' parent uses.
#include "window_monitor.h"

#include "monitors.h"
#include "x11_helpers.h"

#include <xcb/xcb.h>

namespace display {

size_t MonitorOfWindow(xcb_connection_t* c, uint32_t window) {
    using x11::Reply;
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (g == nullptr) return 0;
    Reply<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, g->root, static_cast<int16_t>(g->width / 2),
                                     static_cast<int16_t>(g->height / 2)),
        nullptr));
    if (t == nullptr) return 0;
    return MonitorHolding(ReportedMonitors(c), t->dst_x, t->dst_y);
}

}  // namespace display
