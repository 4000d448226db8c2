// Whether the X server is Xwayland: an X server inside a Wayland session, whose root window lies
// hidden beneath the compositor's outputs, so that nothing drawn there as the desktop background
// is ever seen (a window manager there even tiles desktop-type windows as ordinary ones).
#pragma once

#include <xcb/xcb.h>

namespace x11 {

// Its own extension, XWAYLAND, is there; or (an older server) RandR names an output XWAYLAND*.
bool IsXwayland(xcb_connection_t* c);

}  // namespace x11
