// The display Qt is started on in the toolkit program (the settings dialog, a message box): a
// platform picked by hand in QT_QPA_PLATFORM as it is; else X11 when $DISPLAY answers (x11/,
// Qt then pinned to xcb); else Wayland when its socket is there and Qt's Wayland plugin is
// installed. Not found: the problem as a fragment of one line, naming what was missing.
#pragma once

#include "../display/display_check.h"

DisplayFound FindToolkitDisplay();
