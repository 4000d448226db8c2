// The display the toolkit program starts Qt on (toolkit_display.h): the systems' own checks,
// in the order the saver program's modes try them.
#include "toolkit_display.h"

#include "../qtwindow/display_guard.h"
#include "../x11/x11_check.h"

DisplayFound FindToolkitDisplay() {
    const display::PlatformChoice chosen = display::ChosenPlatform();
    if (chosen.ByHand()) {
        DisplayFound f;
        f.ok = true;
        f.place = DisplayPlace::ChosenByHand;
        return f;
    }
    DisplayFound x11;
    if (chosen.wayland) {
        x11.none = true;
        x11.problem = "QT_QPA_PLATFORM asks for Wayland";
    } else {
        x11 = x11::CheckDisplay(0);
        if (x11.ok || chosen.x11) return x11;
    }
    if (display::WaylandSocketThere(false) && QtWaylandPluginPresent()) {
        DisplayFound f;
        f.ok = true;
        f.place = DisplayPlace::Wayland;
        return f;
    }
    x11.problem += ", and no Wayland display that Qt can use (socket and platform plugin)";
    return x11;
}
