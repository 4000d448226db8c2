// The monitors' parent's windows and input (monitor_windows.h).
#include "monitor_windows.h"

#include "../host/saver_host.h"

#include <cstdlib>

namespace x11 {

// Covers each monitor with a black window of its own and decides which input ends the saver. The
// windows stay unmapped until each has had a child window mapped inside it, then all appear
// together and the input is grabbed. Ends takes the connection's events and drives this; GrabIfDue
// has to be called from time to time to repeat a refused grab. The connection is borrowed and must
// outlive the object.
MonitorWindows::MonitorWindows(xcb_connection_t* c, xcb_screen_t* screen, const display::Clock& clock)
    : c_(c), screen_(screen), clock_(clock), cursor_(MakeBlankCursor(c, screen->root)) {}

// Frees the cursor alone; the windows are destroyed by TakeDown.
MonitorWindows::~MonitorWindows() {
    if (cursor_ != 0) xcb_free_cursor(c_, cursor_);
    xcb_flush(c_);
}

xcb_window_t MonitorWindows::Add(const display::MonitorRect& m) {
    xcb_window_t w = xcb_generate_id(c_);
    // X reads the values in the order of the mask's bits: back pixel, override-redirect (1 keeps
    // the window manager out), events, cursor. The substructure events report the children's
    // mapping to Ends.
    uint32_t values[] = {screen_->black_pixel, 1,
                         XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_POINTER_MOTION |
                             XCB_EVENT_MASK_VISIBILITY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                         cursor_};
    xcb_create_window(c_, screen_->root_depth, w, screen_->root, static_cast<int16_t>(m.x), static_cast<int16_t>(m.y),
                      static_cast<uint16_t>(m.width), static_cast<uint16_t>(m.height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | XCB_CW_CURSOR, values);
    SetNameAndClass(c_, w, "Cosmoria");
    windows_.push_back(Window{w, false});
    return w;
}

bool MonitorWindows::Ours(xcb_window_t w) const {
    for (const Window& window : windows_)
        if (window.id == w) return true;
    return false;
}

bool MonitorWindows::Ends(xcb_generic_event_t* event) {
    switch (event->response_type & 0x7F) {
        case XCB_MAP_NOTIFY: {
            auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
            bool all = !windows_.empty();
            for (Window& window : windows_) {
                // For a child's mapping, event is our window and window the child; in a window's
                // own notice the two are equal, and that does not count. With two monitors, the
                // first child leaves all false and the second brings MapAll.
                if (window.id == e->event && e->window != window.id) window.shown = true;
                all = all && window.shown;
            }
            if (all && !mapped_) MapAll();
            return false;
        }
        case XCB_VISIBILITY_NOTIFY: {
            auto* e = reinterpret_cast<xcb_visibility_notify_event_t*>(event);
            if (mapped_ && Ours(e->window) && e->state != XCB_VISIBILITY_UNOBSCURED) Raise(c_, e->window);
            return false;
        }
        case XCB_KEY_PRESS:
            return mapped_;
        case XCB_BUTTON_PRESS: {
            // Buttons 4 to 7 are the wheel, as for the single window.
            auto* e = reinterpret_cast<xcb_button_press_event_t*>(event);
            return mapped_ && e->detail >= 1 && e->detail <= 3;
        }
        case XCB_MOTION_NOTIFY: {
            auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(event);
            if (!mapped_) return false;
            // Reached when MapAll could not learn the pointer's place: the first move then sets
            // the start and ends nothing.
            if (!pointerKnown_) {
                pointerKnown_ = true;
                pointerX_ = e->root_x;
                pointerY_ = e->root_y;
                return false;
            }
            // Measured from the start, not from the last move, so a slow drift adds up. From x
            // 500, a move to 500 + PointerSlack is still ignored and one pixel more ends.
            return std::abs(e->root_x - pointerX_) > PointerSlack || std::abs(e->root_y - pointerY_) > PointerSlack;
        }
        default:
            return false;
    }
}

void MonitorWindows::MapAll() {
    for (const Window& window : windows_) {
        xcb_map_window(c_, window.id);
        Raise(c_, window.id);
    }
    mapped_ = true;
    // Moves count from where the pointer is now, not from the first move event.
    pointerKnown_ = PointerOnRoot(c_, screen_->root, pointerX_, pointerY_);
    grab_.Reset();
    // Comes after the mapping, as X refuses a pointer grab on a window that is not viewable.
    Grab();
}

void MonitorWindows::GrabIfDue(long long nowMs) {
    // A grabAt_ of 0 means no retry is pending.
    if (grabAt_ != 0 && nowMs >= grabAt_) Grab();
}

// Without the grab, input still reaches our windows through the children's.
void MonitorWindows::Grab() {
    grabAt_ = 0;
    if (!mapped_ || windows_.empty()) return;
    if (!grab_.Try(c_, windows_.front().id, cursor_)) grabAt_ = clock_.NowMs() + InputGrab::RetryMs;
}

// Clearing the state lets a new set of windows go through Add and MapAll again.
void MonitorWindows::TakeDown() {
    if (mapped_) InputGrab::Release(c_);
    for (const Window& window : windows_) xcb_destroy_window(c_, window.id);
    xcb_flush(c_);
    windows_.clear();
    mapped_ = false;
    grabAt_ = 0;
}

}  // namespace x11
