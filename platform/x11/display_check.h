// Where a window can be shown, found before anything draws: Qt aborts the process when it finds
// no display, and the saver and the dialog must say so in one line instead.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct xcb_connection_t;
struct xcb_screen_t;

enum class DisplayPlace { X11, Wayland, ChosenByHand };

struct DisplayFound {
    bool ok = false;
    DisplayPlace place = DisplayPlace::X11;
    bool none = false;     // not ok because there is no display at all (not a missing window)
    std::string problem;   // not ok: why, as a fragment of one line
    std::string x11Name;   // X11: the display's name, as in $DISPLAY
    // X11: the check's own connection, still open. The X11 outputs draw on it; the toolkit
    // program hands it to its DisplayGuard, since closing it before Qt holds a connection of
    // its own would leave the server without clients, and a server without -noreset resets
    // then, under Qt's feet.
    std::shared_ptr<xcb_connection_t> connection;
};

// X11 when $DISPLAY answers; then, with QT_QPA_PLATFORM unset, Qt is pinned to xcb, because
// what we draw goes to X11 ourselves. Else Wayland, when its socket is there (and, given
// waylandUsable, that says it can be used: Qt's plugin for the dialog).
// A platform picked by hand in QT_QPA_PLATFORM (offscreen, vnc) is taken as it is. A non-zero
// windowId must name an existing X11 window, and then only X11 will do; a message names it as
// typed, when given.
DisplayFound FindDisplay(uint64_t windowId, const std::string& typed = {}, bool (*waylandUsable)() = nullptr);

// The screen $DISPLAY names on the connection, else its first one.
xcb_screen_t* DefaultX11Screen(xcb_connection_t* c);
