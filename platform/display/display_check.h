// What every display system's check shares: the answer a check gives (where a window can be
// shown, found before anything draws: Qt aborts the process when it finds no display, and the
// saver and the dialog must say so in one line instead), and the environment's own words on
// which system is wanted. Each system's check lives in its own folder (x11/x11_check.h); no
// connection is made here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct xcb_connection_t;

enum class DisplayPlace { X11, Wayland, ChosenByHand };

struct DisplayFound {
    bool ok = false;
    DisplayPlace place = DisplayPlace::X11;
    bool none = false;     // not ok because there is no display at all (not a missing window)
    std::string problem;   // not ok: why, as a fragment of one line
    std::string x11Name;   // X11: the display's name, $DISPLAY as messages echo it (Printable)
    // X11: the check's own connection, still open. The X11 outputs draw on it; the toolkit
    // program hands it to its DisplayGuard, since closing it before Qt holds a connection of
    // its own would leave the server without clients, and a server without -noreset resets
    // then, under Qt's feet.
    std::shared_ptr<xcb_connection_t> connection;
};

namespace display {

// QT_QPA_PLATFORM as the toolkit program reads it (Qt's own rule for its dialog and boxes; the
// saver program's choice never reads it): unset, one of the systems we draw on ourselves, or a
// platform picked by hand (offscreen, vnc), which only Qt's window can serve.
struct PlatformChoice {
    std::string name;      // as set; empty when unset
    bool x11 = false;      // "xcb..."
    bool wayland = false;  // "wayland..."
    bool ByHand() const { return !name.empty() && !x11 && !wayland; }
};
PlatformChoice ChosenPlatform();

// The Wayland compositor's socket as a client finds it: $WAYLAND_DISPLAY (else "wayland-0") in
// $XDG_RUNTIME_DIR, or the path $WAYLAND_DISPLAY names. Empty when a relative name has no
// runtime folder to be in.
std::string WaylandSocketPath();
// Something is there (socketOnly: and it is a socket).
bool WaylandSocketThere(bool socketOnly);
// $WAYLAND_DISPLAY is set: the session asks for its compositor, even where Xwayland offers an X
// display as well.
bool WaylandAsked();

}  // namespace display
