// What the watch hears and says on D-Bus, through sd-bus, on the watch's loop: the
// org.freedesktop.ScreenSaver interface that players call, served where no other program owns it;
// the inhibitions of GNOME's session manager and of the power manager; the lock (logind's
// LockedHint, GNOME's org.gnome.ScreenSaver); GNOME's idle monitor as a source; the X11 saver
// daemons that own their names on the session bus. libsystemd is loaded as the buses are opened
// (display/sd_bus_calls.h); a build without its headers, or a system where it or one of its
// calls cannot be had, has none of these: the watch then runs on the display's own idle time
// alone, as where no bus can be reached.
#pragma once

#include "sources.h"

#include <functional>
#include <memory>
#include <string>

namespace idle {

class Buses {
public:
    // The session bus and the system bus as the environment names them, never one started;
    // either may be missing.
    static std::unique_ptr<Buses> Open(display::Loop& loop);
    virtual ~Buses() = default;

    // A saver daemon that owns its name on the session bus (mate-screensaver, xfce4-screensaver):
    // its name, empty when none.
    virtual std::string SaverDaemon() = 0;

    // Inhibitions: held is called whenever any inhibition the watch knows of starts or all end
    // (its own service's cookies, GNOME's session manager's idle inhibitions, the power manager's).
    // activity: a player's SimulateUserActivity. active: whether the saver shows now, for GetActive.
    virtual void WatchInhibitions(std::function<void(bool held)> held, std::function<void()> activity,
                                  std::function<bool()> active) = 0;
    // The lock: called with true while a lock screen is up, false when none.
    virtual void WatchLock(std::function<void(bool locked)> locked) = 0;

    // GNOME's idle monitor as the source; null with a one-line error where it is not on the bus.
    virtual std::unique_ptr<Source> GnomeSource(int64_t idleMs, Edges edges, std::string& error) = 0;

    // Whether this program serves org.freedesktop.ScreenSaver (false where another owns it).
    virtual bool Serving() const = 0;
};

}  // namespace idle
