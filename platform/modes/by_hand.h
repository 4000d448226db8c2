// The hand-over to the toolkit program, as one entry of the display systems' table, asked for
// only by --display-system qt: Qt's window in the toolkit program (host/toolkit_calls.h), on the
// platform Qt's own rules pick (QT_QPA_PLATFORM: offscreen, vnc, ...). Full screen only, at the
// screen's own pixels; the preview and the background are one line each.
#pragma once

#include "../display/display_system.h"

extern const display::DisplaySystem ByHandSystem;
