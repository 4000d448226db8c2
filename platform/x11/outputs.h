// The X11 outputs, prepared before the saver window exists (its client size comes from here).
// scale: each pixel of the scene is a scale x scale block of the screen's pixels.
// Each draws through the connection given, its events handed to it by the mode's loop
// (WindowOutput::Handle), its timers on that loop. Each is null, with a one-line reason, when
// the screen cannot show it.
#pragma once

#include "../display/display.h"
#include "../display/loop.h"
#include "window_output.h"
#include "x11_requests.h"

#include <xcb/xcb.h>

#include <memory>
#include <string>

namespace x11 {

// Over every monitor (fullscreen.cpp).
std::unique_ptr<WindowOutput> PrepareFullScreen(display::Loop& loop, xcb_connection_t* c, int scale, std::string& error);
// Where the picture that a preview's surface starts from is read: the window given (a daemon's,
// a panel's), or, for a monitor's window of our own monitors' parent (mapped only once every
// scene has its window inside), the screen under that monitor.
struct PictureFrom {
    bool screen = false;
    display::MonitorRect monitor;  // with screen: root coordinates
};

// Inside window parent of any client (preview.cpp).
std::unique_ptr<WindowOutput> PreparePreview(display::Loop& loop, xcb_connection_t* c, uint32_t parent, int scale,
                                             std::string& error, const PictureFrom& from = {});
// The desktop background: a desktop-type window over the monitor's rectangle; an empty one:
// the whole root (background.cpp).
std::unique_ptr<WindowOutput> PrepareBackground(display::Loop& loop, xcb_connection_t* c,
                                                const display::MonitorRect& monitor, int scale, std::string& error);

// The connection's default screen and the root's pixel format; null, with a one-line reason,
// when there is no connection or the format cannot be drawn in (root_screen.cpp).
xcb_screen_t* RootScreen(xcb_connection_t* c, PixelFormat& format, std::string& error);

}  // namespace x11
