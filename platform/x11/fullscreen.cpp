// The saver over the whole X11 screen: one override-redirect window over the union of all
// monitors, black from the first moment (its surface starts from what the screen showed there),
// named Cosmoria, the pointer hidden, keyboard and
// pointer grabbed (retried while another client holds them), raised again whenever something
// covers it. Keys, buttons 1 to 3 and moves go to the program as WM_KEYDOWN, WM_xBUTTONDOWN and
// WM_MOUSEMOVE in client coordinates; moves count from where the pointer was when it showed.
// Left out: visuals other than 24- and 32-bit TrueColor (refused with a message).
#include "outputs.h"
#include "randr_monitors.h"
#include "window_output.h"

#include "../host/saver_host.h"

#include <algorithm>

namespace x11 {
namespace {

class FullScreenOutput final : public WindowOutput {
public:
    FullScreenOutput(display::Loop& loop, xcb_connection_t* c, xcb_screen_t* screen, PixelFormat format,
                     Area area, int scale)
        : WindowOutput(loop, c, screen, format, Area{0, 0, area.width, area.height}, false, XCB_NONE, scale),
          place_(area) {}
    ~FullScreenOutput() override { Close(); }

    bool Show(HWND window, std::string&) override {
        cursor_ = MakeBlankCursor(c_, screen_->root);
        const xcb_window_t win = xcb_generate_id(c_);
        uint32_t values[] = {format_.Convert(0), 1,
                             XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS |
                                 XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_VISIBILITY_CHANGE |
                                 XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                             cursor_};
        xcb_create_window(c_, screen_->root_depth, win, screen_->root, static_cast<int16_t>(place_.x),
                          static_cast<int16_t>(place_.y), static_cast<uint16_t>(place_.width),
                          static_cast<uint16_t>(place_.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen_->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | XCB_CW_CURSOR, values);
        SetNameAndClass(c_, win, "Cosmoria");
        Started(window, win);
        StartFromScreen(screen_->root, 0, 0, screen_->root_depth, place_);
        Map();
        Raise(c_, win_);
        if (int x = 0, y = 0; PointerOnRoot(c_, screen_->root, x, y)) SetPointerOrigin(x - place_.x, y - place_.y);
        Grab();
        xcb_flush(c_);
        return true;
    }

    void Close() override {
        loop_.Stop(grabRetry_);
        grabRetry_ = 0;
        if (win_ != 0) InputGrab::Release(c_);
        DestroyOwnWindow();
        if (cursor_ != 0) {
            xcb_free_cursor(c_, cursor_);
            xcb_flush(c_);
        }
        cursor_ = 0;
    }

private:
    bool Input(uint8_t type, xcb_generic_event_t* event) override {
        switch (type) {
            case XCB_VISIBILITY_NOTIFY: {
                auto* e = reinterpret_cast<xcb_visibility_notify_event_t*>(event);
                if (win_ == 0 || e->window != win_) return false;
                if (e->state != XCB_VISIBILITY_UNOBSCURED) {
                    Raise(c_, win_);
                    xcb_flush(c_);
                }
                return true;
            }
            case XCB_KEY_PRESS: {
                auto* e = reinterpret_cast<xcb_key_press_event_t*>(event);
                if (win_ == 0 || e->event != win_) return false;
                Send(WM_KEYDOWN, 0, 1);
                return true;
            }
            case XCB_BUTTON_PRESS: {
                auto* e = reinterpret_cast<xcb_button_press_event_t*>(event);
                if (win_ == 0 || e->event != win_) return false;
                // Buttons 4 to 7 are the wheel: no button message in Win32 either.
                UINT message = e->detail == 1 ? WM_LBUTTONDOWN
                               : e->detail == 2 ? WM_MBUTTONDOWN
                               : e->detail == 3 ? WM_RBUTTONDOWN
                                                : 0;
                if (message != 0) Send(message, 0, Coordinates(e->event_x, e->event_y));
                return true;
            }
            case XCB_MOTION_NOTIFY: {
                auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(event);
                if (win_ == 0 || e->event != win_) return false;
                Send(WM_MOUSEMOVE, 0, Coordinates(e->event_x, e->event_y));
                return true;
            }
            default:
                return false;
        }
    }

    void Grab() {
        if (grab_.Try(c_, win_, cursor_)) return;
        loop_.Stop(grabRetry_);
        grabRetry_ = loop_.Start(InputGrab::RetryMs, 0, [this] {
            grabRetry_ = 0;
            if (win_ != 0 && !windowGone_) Grab();
        });
    }

    Area place_;  // root coordinates, device pixels
    xcb_cursor_t cursor_ = 0;
    InputGrab grab_;
    display::Loop::TimerId grabRetry_ = 0;
};

}  // namespace

std::unique_ptr<WindowOutput> PrepareFullScreen(display::Loop& loop, xcb_connection_t* c, int scale, std::string& error) {
    PixelFormat format;
    xcb_screen_t* screen = RootScreen(c, format, error);
    if (screen == nullptr) return nullptr;
    // Every monitor RandR reports (they are clipped to the root already), in device pixels;
    // without RandR's list, the root.
    display::MonitorRect root = RootArea(c, screen->root);
    if (root.width <= 0 || root.height <= 0) root = {0, 0, screen->width_in_pixels, screen->height_in_pixels};
    int left = root.width, top = root.height, right = 0, bottom = 0;
    for (const display::MonitorRect& m : display::ReportedMonitors(c)) {
        left = std::min(left, m.x);
        top = std::min(top, m.y);
        right = std::max(right, m.x + m.width);
        bottom = std::max(bottom, m.y + m.height);
    }
    Area area{left, top, right - left, bottom - top};
    if (area.width <= 0 || area.height <= 0) area = Area{0, 0, root.width, root.height};
    return std::make_unique<FullScreenOutput>(loop, c, screen, format, area, scale);
}

}  // namespace x11
