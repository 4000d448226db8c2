// The display check before anything draws or Qt starts (display_check.h).
#include "display_check.h"

#ifdef COSMORIA_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// Settles which display system the process will use, by opening a trial X11 connection or looking
// for a Wayland socket. FindDisplay obeys QT_QPA_PLATFORM first, then prefers X11, and turns to
// WaylandAvailable only when no X11 window is required; Found and Failed build its results. Since
// a successful X11 probe may set QT_QPA_PLATFORM, the check has to run before Qt reads that
// variable.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// A Wayland client connects to $WAYLAND_DISPLAY, or "wayland-0", in $XDG_RUNTIME_DIR.
bool WaylandAvailable(bool (*usable)()) {
    std::string runtime = Env("XDG_RUNTIME_DIR");
    std::string socket = Env("WAYLAND_DISPLAY");
    if (socket.empty()) socket = "wayland-0";
    if (runtime.empty() && socket[0] != '/') return false;
    // An absolute WAYLAND_DISPLAY is used as it stands; otherwise XDG_RUNTIME_DIR=/run/user/1000
    // with no WAYLAND_DISPLAY gives /run/user/1000/wayland-0.
    std::string path = socket[0] == '/' ? socket : runtime + "/" + socket;
    struct stat st {};
    // This proves only that the path exists, not that a compositor answers there; the caller's own
    // test runs after it.
    if (stat(path.c_str(), &st) != 0) return false;
    return usable == nullptr || usable();
}

std::string Hex(uint64_t id) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(id));
    return text;
}

DisplayFound Found(DisplayPlace place) {
    DisplayFound f;
    f.ok = true;
    f.place = place;
    return f;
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
    // A zero return means $DISPLAY could not be parsed; host is then still null, which free
    // accepts.
    if (xcb_parse_display(nullptr, &host, &displayNumber, &number) == 0) number = 0;
    std::free(host);
    xcb_screen_t* first = nullptr;
    // The number counts down as the screens pass: for ":0.1" it is 1 at the first screen and 0 at
    // the second, which is returned. A number past the last screen falls through to the first one,
    // or null if there are none.
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it), --number) {
        if (first == nullptr) first = it.data;
        if (number == 0) return it.data;
    }
    return first;
}

#endif

DisplayFound FindDisplay(uint64_t windowId, const std::string& typed, bool (*waylandUsable)()) {
    const bool needX11 = windowId != 0;
    const std::string chosen = Env("QT_QPA_PLATFORM");
    // Only the start is compared, so "wayland-egl" counts as Wayland too.
    const bool x11Chosen = chosen.rfind("xcb", 0) == 0, waylandChosen = chosen.rfind("wayland", 0) == 0;
    if (!chosen.empty() && !x11Chosen && !waylandChosen) {
        if (needX11) return Failed("the preview needs an X11 display, not QT_QPA_PLATFORM=" + chosen, false);
        return Found(DisplayPlace::ChosenByHand);
    }
    const std::string name = Env("DISPLAY");
    std::string x11Problem;
#ifdef COSMORIA_HAVE_XCB
    if (!name.empty() && !waylandChosen) {
        // xcb_connect returns an object even when it fails, and that must also be disconnected;
        // the deleter does so on every path that doesn't hand the connection on.
        std::shared_ptr<xcb_connection_t> c(xcb_connect(name.c_str(), nullptr), xcb_disconnect);
        bool up = xcb_connection_has_error(c.get()) == 0;
        bool windowMissing = false;
        if (up && needX11) {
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
            return Failed("there is no window " + (typed.empty() ? Hex(windowId) : typed) + " on the display " + name,
                          false);
        if (up) {
            if (chosen.empty()) setenv("QT_QPA_PLATFORM", "xcb", 1);
            DisplayFound f = Found(DisplayPlace::X11);
            f.x11Name = name;
            f.connection = std::move(c);
            return f;
        }
        x11Problem = "cannot open the X display " + name;
    } else {
        x11Problem = waylandChosen ? "QT_QPA_PLATFORM asks for Wayland" : "DISPLAY is not set";
    }
#else
    x11Problem = "this build has no X11 support";
#endif
    if (needX11) return Failed("the preview needs an X11 display: " + x11Problem, true);
    // An explicit xcb choice rules out falling back to Wayland.
    if (!x11Chosen && WaylandAvailable(waylandUsable)) return Found(DisplayPlace::Wayland);
    return Failed(x11Problem + (x11Chosen ? "" : (waylandUsable != nullptr ? ", and no Wayland display that Qt can use (socket and platform plugin)"
                                                           : ", and no Wayland display")),
                  true);
}
