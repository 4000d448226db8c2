// Whether a saver window can be seen, as a pure part without Qt or X: the X11 outputs report
// what the server says of the window, its parent and the monitor, and tick only while this
// says the window can be seen.
#pragma once

namespace display {

enum class Obscured { No, Partly, Fully };

struct Sight {
    bool mapped = true;        // our window is mapped
    bool parentMapped = true;  // the window we were given (a preview's parent) is mapped
    Obscured obscured = Obscured::No;
    // A compositing manager runs: what the server says of obscuring no longer tells what shows
    // (a window above may be translucent, and the manager paints every window off screen).
    bool compositing = false;
    bool monitorOff = false;  // DPMS reports the monitor in standby, suspend or off
};

// Ticks run only while something of the window can be seen.
inline bool CanBeSeen(const Sight& s) {
    if (s.monitorOff || !s.mapped || !s.parentMapped) return false;
    return s.obscured != Obscured::Fully || s.compositing;
}

}  // namespace display
