// Small X11 pieces that the outputs and the monitors' parent share: replies that free
// themselves, the blank cursor, names and class, where the pointer is, raising, grabbing with a
// retry, the screen of a root and a visual's pixel format.
#pragma once

#include "x11_requests.h"
#include "../display/monitor_layout.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace x11 {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
// A reply of xcb's, freed when it goes; null when the request failed.
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// "0x..." as X11 ids are usually written.
std::string HexId(uint32_t id);

// A cursor with no pixel set: the pointer is hidden over a window that has it.
xcb_cursor_t MakeBlankCursor(xcb_connection_t* c, xcb_window_t root);

// WM_NAME and WM_CLASS ("cosmoria", "Cosmoria"): what tools and tests find the window by.
void SetNameAndClass(xcb_connection_t* c, xcb_window_t window, const char* name);

// Where the pointer is on the root now. False when the server does not say.
bool PointerOnRoot(xcb_connection_t* c, xcb_window_t root, int& x, int& y);

void Raise(xcb_connection_t* c, xcb_window_t window);
// Below every sibling.
void Lower(xcb_connection_t* c, xcb_window_t window);

// The root's size as it is now: RandR may have resized it since the connection was made.
display::MonitorRect RootArea(xcb_connection_t* c, xcb_window_t root);

// A compositing manager holds the screen's _NET_WM_CM_Sn selection.
bool CompositingManagerRuns(xcb_connection_t* c, xcb_screen_t* screen);

// The interned atom of the name (XCB_NONE when the server does not answer).
xcb_atom_t Atom(xcb_connection_t* c, const char* name);

xcb_screen_t* ScreenWithRoot(xcb_connection_t* c, xcb_window_t root);

// The visual's masks and the pixmap format of its depth.
PixelFormat FormatOf(xcb_connection_t* c, xcb_screen_t* screen, xcb_visualid_t visual, uint8_t depth);

// Keyboard and pointer grabbed to one window. Another client (a menu, a locker) may hold a grab
// for a moment, so a failed try is repeated RetryMs later, up to Tries times in all; without
// the grab, input still reaches the window while the pointer is over it.
class InputGrab {
public:
    static constexpr int RetryMs = 100;
    static constexpr int Tries = 20;

    // True when both are held, or when the tries are used up: no further try is due.
    bool Try(xcb_connection_t* c, xcb_window_t window, xcb_cursor_t cursor);
    // Lets go of both (nothing happens for a grab this client does not hold).
    static void Release(xcb_connection_t* c);
    void Reset() { tries_ = 0; }

private:
    int tries_ = 0;
};

}  // namespace x11
