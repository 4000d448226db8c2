// The root's screen and pixel format, for the outputs that draw on it (outputs.h).
#include "outputs.h"

#include "x11_check.h"
#include "x11_helpers.h"

namespace x11 {

xcb_screen_t* RootScreen(xcb_connection_t* c, PixelFormat& format, std::string& error) {
    xcb_screen_t* screen = c != nullptr && xcb_connection_has_error(c) == 0 ? DefaultX11Screen(c) : nullptr;
    if (screen == nullptr) {
        error = "no X11 connection";
        return nullptr;
    }
    format = FormatOf(c, screen, screen->root_visual, screen->root_depth);
    error = format.Check();
    return error.empty() ? screen : nullptr;
}

}  // namespace x11
