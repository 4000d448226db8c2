// RandR 1.5's active monitors (randr_monitors.h).
// Left out: monitors of other X screens than the default one.
#include "randr_monitors.h"

#include "x11_check.h"
#include "x11_helpers.h"

#ifdef COSMORIA_HAVE_XCB_RANDR
#include <xcb/randr.h>
#endif

#include <cstdlib>

namespace display {

std::vector<MonitorRect> ReportedMonitors(xcb_connection_t* c) {
    std::vector<MonitorRect> reported;
#ifdef COSMORIA_HAVE_XCB_RANDR
    xcb_screen_t* screen = DefaultX11Screen(c);
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    // The extension data belongs to the connection's cache, so it is not freed here, unlike the
    // two replies below.
    if (screen == nullptr || randr == nullptr || !randr->present) return reported;
    xcb_randr_query_version_reply_t* v = xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr);
    // A server answering 1.4 stops here with an empty list, before a monitors request it would not
    // know is sent.
    const bool monitorsKnown = v != nullptr && (v->major_version > 1 || v->minor_version >= 5);
    std::free(v);
    if (!monitorsKnown) return reported;
    xcb_randr_get_monitors_reply_t* r =
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, screen->root, 1), nullptr);
    if (r == nullptr) return reported;
    // Each entry ends in its own list of outputs, so only the iterator can find the next; it
    // points into r, which must outlive the loop.
    for (auto it = xcb_randr_get_monitors_monitors_iterator(r); it.rem; xcb_randr_monitor_info_next(&it)) {
        const MonitorRect m{it.data->x, it.data->y, it.data->width, it.data->height};
        // Reported as A, B (primary), C, the list becomes B, A, C; MonitorOfWindow looks its place
        // up in this order.
        if (it.data->primary)
            reported.insert(reported.begin(), m);
        else
            reported.push_back(m);
    }
    std::free(r);
    const MonitorRect root = x11::RootArea(c, screen->root);
    return UsableMonitors(reported, root.width, root.height);
#else
    (void)c;
    return reported;
#endif
}

}  // namespace display
