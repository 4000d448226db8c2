// The idle sources: each tells the watch when the session has been idle its time (Idle) and when
// input came after that (Active), from the session's own count of idle time, waiting without
// waking in between. One per display system: the X11 server's IDLETIME counter (XSync alarms);
// Wayland's ext_idle_notifier_v1, else org_kde_kwin_idle; GNOME's org.gnome.Mutter.IdleMonitor on
// the session bus.
#pragma once

#include "../display/loop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace idle {

struct Edges {
    std::function<void()> idle;
    std::function<void()> active;
};

class Source {
public:
    virtual ~Source() = default;
    // A player asked for it (SimulateUserActivity): the session's idle time starts again where
    // the source can make it do so.
    virtual void SimulateActivity() {}
};

// The X11 server on $DISPLAY. Null, with a one-line error, when there is no server or it has no
// IDLETIME counter; the error says so too when an X11 saver daemon runs there (its own
// _SCREENSAVER_VERSION on the root window). Its connection's loss ends the loop with 2 and a line.
std::unique_ptr<Source> X11Source(display::Loop& loop, int64_t idleMs, Edges edges, std::string& error);

// The Wayland compositor on $WAYLAND_DISPLAY, through its idle protocol. Null with a one-line
// error when it has none (noProtocol set: GNOME's monitor may serve instead) or cannot be reached.
std::unique_ptr<Source> WaylandSource(display::Loop& loop, int64_t idleMs, Edges edges, std::string& error,
                                      bool& noProtocol);

}  // namespace idle
