// Xwayland told from other X servers (xwayland.h), by what it says of itself.
#include "xwayland.h"

#include "x11_check.h"
#include "x11_helpers.h"

#ifdef COSMORIA_HAVE_XCB_RANDR
#include <xcb/randr.h>
#endif

#include <string_view>

namespace x11 {

namespace {

constexpr std::string_view ExtensionName = "XWAYLAND";
// The outputs Xwayland makes for the compositor's: XWAYLAND0, XWAYLAND1, ...
constexpr std::string_view OutputPrefix = "XWAYLAND";

bool HasExtension(xcb_connection_t* c) {
    // The name goes out with its length and needs no terminator. A failed request counts as the
    // extension being absent.
    Reply<xcb_query_extension_reply_t> r(xcb_query_extension_reply(
        c, xcb_query_extension(c, ExtensionName.size(), ExtensionName.data()), nullptr));
    return r != nullptr && r->present;
}

bool HasXwaylandOutput(xcb_connection_t* c) {
#ifdef COSMORIA_HAVE_XCB_RANDR
    xcb_screen_t* screen = DefaultX11Screen(c);
    // This reply is cached by xcb and belongs to the connection, so it must not be freed and is
    // not held in a Reply.
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (screen == nullptr || randr == nullptr || !randr->present) return false;
    // The "current" request returns what the server already knows, without making it probe the
    // outputs again.
    Reply<xcb_randr_get_screen_resources_current_reply_t> resources(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, screen->root), nullptr));
    if (resources == nullptr) return false;
    // The list lies inside the resources reply, which must therefore outlive the loop.
    const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
    for (int i = 0; i < count; ++i) {
        Reply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
            c, xcb_randr_get_output_info(c, outputs[i], resources->config_timestamp), nullptr));
        // An output whose details cannot be had is passed over, and the remaining ones are still
        // looked at.
        if (info == nullptr) continue;
        // The name in the reply has no terminator, so the view takes its length from the reply. It
        // is valid only while info lives.
        const std::string_view name(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                                    static_cast<size_t>(xcb_randr_get_output_info_name_length(info.get())));
        // Only the start is compared: XWAYLAND0 matches and DP-1 does not. substr stops at the end
        // of a shorter name.
        if (name.substr(0, OutputPrefix.size()) == OutputPrefix) return true;
    }
#else
    (void)c;
#endif
    return false;
}

}  // namespace

// The extension costs one round trip and is asked first. The outputs, with a round trip each, are
// gone through only when it is absent.
bool IsXwayland(xcb_connection_t* c) { return HasExtension(c) || HasXwaylandOutput(c); }

}  // namespace x11
