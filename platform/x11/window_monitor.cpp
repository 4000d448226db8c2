// The monitor of a given window and the desktop's scale (window_monitor.h): the window's
// centre in root coordinates, looked up in the list the monitors' parent uses; Xft.dpi read by
// display/desktop_scale.h.
#include "window_monitor.h"

#include "x11_check.h"
#include "randr_monitors.h"
#include "x11_helpers.h"

#include "../display/desktop_scale.h"
#include "../core/scaled_copy.h"

#include <string_view>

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

int DesktopScale(xcb_connection_t* c) {
    using x11::Reply;
    xcb_screen_t* screen = DefaultX11Screen(c);
    if (screen == nullptr) return 1;
    // Resource databases are a few kilobytes; a megabyte is more than any desktop sets.
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        c, xcb_get_property(c, 0, screen->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1u << 18), nullptr));
    if (r == nullptr || r->format != 8) return 1;
    const std::string_view text(static_cast<const char*>(xcb_get_property_value(r.get())),
                                static_cast<size_t>(xcb_get_property_value_length(r.get())));
    return ScaleOfDpi(XftDpi(text), MaxScale);
}

}  // namespace display
