// The environment's words on which display system is wanted (display_check.h).
#include "display_check.h"

#include <cstdlib>
#include <sys/stat.h>

namespace display {

namespace {

// An unset variable and an empty one both come back as "", so callers test only for emptiness.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

PlatformChoice ChosenPlatform() {
    PlatformChoice c;
    c.name = Env("QT_QPA_PLATFORM");
    // Searching at position 0 alone makes this a prefix test: "wayland-egl" sets wayland, and a
    // name with neither prefix leaves both flags false.
    c.x11 = c.name.rfind("xcb", 0) == 0;
    c.wayland = c.name.rfind("wayland", 0) == 0;
    return c;
}

std::string WaylandSocketPath() {
    std::string socket = Env("WAYLAND_DISPLAY");
    if (socket.empty()) socket = "wayland-0";
    if (socket[0] == '/') return socket;
    const std::string runtime = Env("XDG_RUNTIME_DIR");
    // A relative name without a runtime directory gives "", which WaylandSocketThere answers with
    // false.
    return runtime.empty() ? "" : runtime + "/" + socket;
}

bool WaylandSocketThere(bool socketOnly) {
    const std::string path = WaylandSocketPath();
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) return false;
    return !socketOnly || S_ISSOCK(st.st_mode);
}

// Tests the variable alone: the "wayland-0" fallback of WaylandSocketPath doesn't count as asking.
bool WaylandAsked() { return !Env("WAYLAND_DISPLAY").empty(); }

}  // namespace display
