// X11's display check before anything draws or Qt starts (x11_check.h).
#include "x11_check.h"

#include "../host/command_line.h"

#ifdef COSMORIA_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include <cstdio>
#include <cstdlib>

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string Hex(uint64_t id) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(id));
    return text;
}

DisplayFound Failed(const std::string& problem, bool none) {
    DisplayFound f;
    f.none = none;
    f.problem = problem;
    return f;
}

}  // namespace

#ifdef COSMORIA_HAVE_XCB
xcb_screen_t* DefaultX11Screen(xcb_connection_t* c) {
    int number = 0;
    char* host = nullptr;
    int displayNumber = 0;
    if (xcb_parse_display(nullptr, &host, &displayNumber, &number) == 0) number = 0;
    std::free(host);
    xcb_screen_t* first = nullptr;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it), --number) {
        if (first == nullptr) first = it.data;
        if (number == 0) return it.data;
    }
    return first;
}
#endif

namespace x11 {

DisplayFound CheckDisplay(uint64_t windowId, const std::string& typed) {
#ifdef COSMORIA_HAVE_XCB
    const std::string name = Env("DISPLAY");
    if (name.empty()) return Failed("DISPLAY is not set", true);
    // Every message names the display as the command line's words are echoed.
    const std::string shown = Printable(name);
    std::shared_ptr<xcb_connection_t> c(xcb_connect(name.c_str(), nullptr), xcb_disconnect);
    bool up = xcb_connection_has_error(c.get()) == 0;
    bool windowMissing = false;
    if (up && windowId != 0) {
        auto id = static_cast<xcb_window_t>(windowId);
        // Attributes are had of windows only: a pixmap's id has a geometry too.
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c.get(), xcb_get_window_attributes(c.get(), id), nullptr);
        // No reply from a connection that broke meanwhile: the display went, not the window.
        up = xcb_connection_has_error(c.get()) == 0;
        windowMissing = up && a == nullptr;
        std::free(a);
    }
    if (windowMissing)
        return Failed("there is no window " + (typed.empty() ? Hex(windowId) : typed) + " on the display " + shown, false);
    if (!up) return Failed("cannot open the X display " + shown, true);
    // The toolkit program's boxes for this saver go to the same display, unless Qt was told
    // otherwise.
    if (Env("QT_QPA_PLATFORM").empty()) setenv("QT_QPA_PLATFORM", "xcb", 1);
    DisplayFound f;
    f.ok = true;
    f.place = DisplayPlace::X11;
    f.x11Name = shown;
    f.connection = std::move(c);
    return f;
#else
    (void)windowId;
    (void)typed;
    return Failed("this build has no X11 support", true);
#endif
}

}  // namespace x11
