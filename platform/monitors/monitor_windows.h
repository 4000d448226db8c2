// The monitors' parent's windows and input, full screen: per monitor an override-redirect
// window of that monitor's size, black, the pointer hidden, named Cosmoria, in which the
// monitor's child draws as in a preview (so the child's input reaches ours).
#pragma once

#include "../display/loop.h"
#include "../x11/x11_helpers.h"

#include <xcb/xcb.h>

#include <vector>

namespace x11 {

class MonitorWindows {
public:
    // clock: the parent's loop's, which the grab's retries count on.
    MonitorWindows(xcb_connection_t* c, xcb_screen_t* screen, const display::Clock& clock);
    ~MonitorWindows();

    // A window for the monitor, not mapped yet.
    xcb_window_t Add(const display::MonitorRect& monitor);
    // An event of the parent's connection. True when it is input that ends the saver: a key,
    // buttons 1 to 3, or the pointer moving more than PointerSlack from where it was when the
    // windows were mapped. Ours are mapped once every child has mapped its window inside its
    // own, so that a child's creation box is never hidden under them; then they are raised and
    // keyboard and pointer grabbed; a window that gets covered is raised again.
    bool Ends(xcb_generic_event_t* event);
    // When the next try of the grab is due (0: none), and that try.
    long long GrabDueMs() const { return grabAt_; }
    void GrabIfDue(long long nowMs);
    // Lets go of the grab and destroys every window (their children's go with them).
    void TakeDown();
    // The windows went with the connection: nothing to take down.
    void Forget() { windows_.clear(); }

private:
    struct Window {
        xcb_window_t id = 0;
        bool shown = false;  // the child's window is mapped in ours
    };
    bool Ours(xcb_window_t w) const;
    void MapAll();
    void Grab();

    xcb_connection_t* c_;
    xcb_screen_t* screen_;
    const display::Clock& clock_;
    xcb_cursor_t cursor_ = 0;
    std::vector<Window> windows_;
    bool mapped_ = false;
    bool pointerKnown_ = false;
    int pointerX_ = 0;
    int pointerY_ = 0;
    InputGrab grab_;
    long long grabAt_ = 0;
};

}  // namespace x11
