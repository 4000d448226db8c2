// Qt's xcb connection and the root's screen, for the outputs that draw on it (outputs.h).
#include "outputs.h"

#include "display_check.h"
#include "x11_helpers.h"

#include <QGuiApplication>

namespace x11 {

xcb_connection_t* QtConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_screen_t* RootScreen(xcb_connection_t*& c, display::PixelFormat& format, std::string& error) {
    c = QtConnection();
    xcb_screen_t* screen = c ? DefaultX11Screen(c) : nullptr;
    if (screen == nullptr) {
        error = "no X11 connection";
        return nullptr;
    }
    format = FormatOf(c, screen, screen->root_visual, screen->root_depth);
    error = format.Check();
    return error.empty() ? screen : nullptr;
}

}  // namespace x11
