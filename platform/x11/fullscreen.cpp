// The saver over the whole X11 screen: one override-redirect window over the union of all
// monitors, black from the first moment, named Cosmoria, the pointer hidden, keyboard and
// pointer grabbed (retried while another client holds them), raised again whenever something
// covers it. Keys, buttons 1 to 3 and moves go to the program as WM_KEYDOWN, WM_xBUTTONDOWN and
// WM_MOUSEMOVE in client coordinates; moves count from where the pointer was when it showed.
// Left out: visuals other than 24- and 32-bit TrueColor (refused with a message).
#include "outputs.h"
#include "window_output.h"

#include "../host/saver_host.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QTimer>

namespace x11 {
namespace {

class FullScreenOutput final : public WindowOutput {
public:
    FullScreenOutput(xcb_connection_t* c, xcb_screen_t* screen, display::PixelFormat format, QRect area, int scale)
        : WindowOutput(c, screen, format, Area{0, 0, area.width(), area.height()}, false, XCB_NONE, scale),
          place_(area) {
        grabRetry_.setSingleShot(true);
        grabRetry_.callOnTimeout([this] {
            if (win_ != 0 && !windowGone_) Grab();
        });
    }
    ~FullScreenOutput() override { Close(); }

    bool Show(HWND window, std::string&) override {
        cursor_ = MakeBlankCursor(c_, screen_->root);
        const xcb_window_t win = xcb_generate_id(c_);
        uint32_t values[] = {format_.Convert(0), 1,
                             XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS |
                                 XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_VISIBILITY_CHANGE |
                                 XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                             cursor_};
        xcb_create_window(c_, screen_->root_depth, win, screen_->root, static_cast<int16_t>(place_.x()),
                          static_cast<int16_t>(place_.y()), static_cast<uint16_t>(place_.width()),
                          static_cast<uint16_t>(place_.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen_->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | XCB_CW_CURSOR, values);
        SetNameAndClass(c_, win, "Cosmoria");
        Started(window, win);
        Map();
        Raise(c_, win_);
        if (int x = 0, y = 0; PointerOnRoot(c_, screen_->root, x, y)) SetPointerOrigin(x - place_.x(), y - place_.y());
        Grab();
        xcb_flush(c_);
        return true;
    }

    void Close() override {
        grabRetry_.stop();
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
        if (!grab_.Try(c_, win_, cursor_)) grabRetry_.start(InputGrab::RetryMs);
    }

    QRect place_;  // root coordinates, device pixels
    xcb_cursor_t cursor_ = 0;
    InputGrab grab_;
    QTimer grabRetry_;
};

}  // namespace

std::unique_ptr<display::Output> PrepareFullScreen(int scale, std::string& error) {
    xcb_connection_t* c = nullptr;
    display::PixelFormat format;
    xcb_screen_t* screen = RootScreen(c, format, error);
    if (screen == nullptr) return nullptr;
    // Every monitor, in device pixels. Qt keeps a scaled screen's top-left in device pixels and
    // divides only its size.
    QRect area;
    for (QScreen* s : QGuiApplication::screens()) {
        QRect g = s->geometry();
        area |= QRect(g.topLeft(), g.size() * s->devicePixelRatio());
    }
    QRect root(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    area &= root;
    if (area.isEmpty()) area = root;
    return std::make_unique<FullScreenOutput>(c, screen, format, area, scale);
}

}  // namespace x11
