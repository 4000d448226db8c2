// The saver as the desktop background: a window of our own per monitor (or one over all), of
// the desktop type, so that a compositing manager shows it as it shows a desktop (what is drawn
// on the root window itself it never shows). Kept below every other window (without a window
// manager we lower it ourselves), on every workspace, out of taskbars and pagers, and taking no
// input: its input shape is empty, so clicks and keys reach the root and the desktop's own
// menus as before. The root's own background is never touched. Black from the first moment;
// closing destroys the window.
// Left out: visuals other than 24- and 32-bit TrueColor (refused with a message); a desktop
//   icons program that draws its own desktop window covers this one.
#include "outputs.h"
#include "window_output.h"

#ifdef COSMORIA_HAVE_XCB_SHAPE
#include <xcb/shape.h>
#endif

namespace x11 {
namespace {

class BackgroundOutput final : public WindowOutput {
public:
    BackgroundOutput(display::Loop& loop, xcb_connection_t* c, xcb_screen_t* screen, PixelFormat format,
                     Area place, int scale)
        : WindowOutput(loop, c, screen, format, Area{0, 0, place.width, place.height}, false, XCB_NONE, scale),
          place_(place) {}
    ~BackgroundOutput() override { Close(); }

    bool Show(HWND window, std::string&) override {
        const xcb_window_t win = xcb_generate_id(c_);
        uint32_t values[] = {format_.Convert(0), XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                                     XCB_EVENT_MASK_VISIBILITY_CHANGE};
        xcb_create_window(c_, screen_->root_depth, win, screen_->root, static_cast<int16_t>(place_.x),
                          static_cast<int16_t>(place_.y), static_cast<uint16_t>(place_.width),
                          static_cast<uint16_t>(place_.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen_->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        SetNameAndClass(c_, win, "Cosmoria background");
        Describe(win);
#ifdef COSMORIA_HAVE_XCB_SHAPE
        // An empty input region: the window is seen but never hit.
        xcb_shape_rectangles(c_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, win, 0, 0, 0,
                             nullptr);
#endif
        Started(window, win);
        Map();
        Lower(c_, win);
        xcb_flush(c_);
        return true;
    }

    void Close() override { DestroyOwnWindow(); }

private:
    // What window managers, compositing managers, taskbars and pagers read.
    void Describe(xcb_window_t win) {
        const xcb_atom_t type = Atom(c_, "_NET_WM_WINDOW_TYPE"), desktop = Atom(c_, "_NET_WM_WINDOW_TYPE_DESKTOP");
        const xcb_atom_t state = Atom(c_, "_NET_WM_STATE");
        const xcb_atom_t states[] = {Atom(c_, "_NET_WM_STATE_BELOW"), Atom(c_, "_NET_WM_STATE_STICKY"),
                                     Atom(c_, "_NET_WM_STATE_SKIP_TASKBAR"), Atom(c_, "_NET_WM_STATE_SKIP_PAGER")};
        const xcb_atom_t workspace = Atom(c_, "_NET_WM_DESKTOP");
        const uint32_t everyWorkspace = 0xFFFFFFFFu;
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, win, type, XCB_ATOM_ATOM, 32, 1, &desktop);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, win, state, XCB_ATOM_ATOM, 32, 4, states);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, win, workspace, XCB_ATOM_CARDINAL, 32, 1, &everyWorkspace);
        // WM_HINTS: input false, so that no window manager gives it the focus.
        const uint32_t hints[9] = {1u /* InputHint */, 0};
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    }

    bool Input(uint8_t type, xcb_generic_event_t* event) override {
        if (type != XCB_VISIBILITY_NOTIFY && type != XCB_CONFIGURE_NOTIFY) return false;
        // Without a window manager nothing keeps it down: a raise by anyone is undone.
        auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
        if (type == XCB_CONFIGURE_NOTIFY && e->window == win_ && e->above_sibling != XCB_NONE) {
            Lower(c_, win_);
            xcb_flush(c_);
        }
        return false;
    }

    Area place_;  // root coordinates
};

}  // namespace

std::unique_ptr<WindowOutput> PrepareBackground(display::Loop& loop, xcb_connection_t* c,
                                                const display::MonitorRect& monitor, int scale, std::string& error) {
    PixelFormat format;
    xcb_screen_t* screen = RootScreen(c, format, error);
    if (screen == nullptr) return nullptr;
    const int rootWidth = screen->width_in_pixels, rootHeight = screen->height_in_pixels;
    Area area{0, 0, rootWidth, rootHeight};
    if (monitor.width > 0 && monitor.height > 0) {
        const int left = std::max(0, monitor.x), top = std::max(0, monitor.y);
        const int right = std::min(rootWidth, monitor.x + monitor.width);
        const int bottom = std::min(rootHeight, monitor.y + monitor.height);
        area = Area{left, top, right - left, bottom - top};
        if (right <= left || bottom <= top) {
            error = "the monitor lies outside the root window";
            return nullptr;
        }
    }
    return std::make_unique<BackgroundOutput>(loop, c, screen, format, area, scale);
}

}  // namespace x11
