// The Wayland display system, as one entry of the modes' table (display/display_system.h):
// it claims a Wayland session ($WAYLAND_DISPLAY names a socket) before any other system is
// asked, even where Xwayland offers an X display (its root window lies hidden beneath the
// compositor's outputs); probed after X11 (or alone, by --display-system wayland), it serves
// where any socket is there. Full screen and the background only:
// a scene per output (wayland.h). No preview: that needs X11.
#pragma once

#include "../display/display_system.h"

namespace wayland {

extern const display::DisplaySystem System;

}  // namespace wayland
