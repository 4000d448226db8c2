// The X11 display system, as one entry of the modes' table (display/display_system.h): probed
// when no system claims the session, it serves when $DISPLAY answers (x11/x11_check.h), and
// runs full screen and the background (a scene per RandR monitor under the monitors' parent, or
// one over them all) and the preview, each scene on the one loop (display/run_scene.h).
#pragma once

#include "../display/display_system.h"

namespace x11 {

extern const display::DisplaySystem System;

}  // namespace x11
