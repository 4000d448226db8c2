// X11's own display check, before anything draws or Qt starts: whether the X display $DISPLAY
// names answers (and a window given is on it). What every check shares is display/display_check.h.
#pragma once

#include "../display/display_check.h"

#include <cstdint>
#include <string>

struct xcb_screen_t;

namespace x11 {

// Found (place X11, its name, the check's connection still open) when $DISPLAY answers; with
// QT_QPA_PLATFORM unset, Qt is then pinned to xcb, because what we draw goes to X11 ourselves. A non-zero windowId must name an existing window
// there, else: "there is no window W on the display N" (W as typed, when given; not none).
// Else not ok and none, the problem why: "cannot open the X display N" (also when it went while
// the window was looked for), "DISPLAY is not set", "this build has no X11 support".
DisplayFound CheckDisplay(uint64_t windowId, const std::string& typed = {});

}  // namespace x11

// The screen $DISPLAY names on the connection, else its first one.
xcb_screen_t* DefaultX11Screen(xcb_connection_t* c);
