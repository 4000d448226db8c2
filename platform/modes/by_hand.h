// The hand-over to the toolkit program, as one entry of the display systems' table: a platform
// picked by hand in QT_QPA_PLATFORM (offscreen, vnc), which only Qt's window can serve, in the
// toolkit program (host/toolkit_calls.h). Full screen only, at the screen's own pixels; the preview
// and the background are one line each.
#pragma once

#include "../display/display_system.h"

extern const display::DisplaySystem ByHandSystem;
