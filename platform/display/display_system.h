// The shape of one display system the saver program can use (X11, Wayland, the hand-over to the
// toolkit program), as the modes' table lists them (modes/display_systems.cpp) and tries them in
// order. Each system implements its entry in its own folder; this header knows none of them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace display {

// What the saver program was asked to show.
struct Asked {
    enum Mode { FullScreen, Background, Preview } mode = FullScreen;
    bool span = false;       // one scene over every monitor (not one per monitor)
    int scale = 0;           // each pixel of the scene as scale x scale device pixels; 0: the screen's own
    uint64_t windowId = 0;   // Preview: the window to draw inside (never 0 there)
    std::string windowText;  // Preview: the id as it was given, for messages
    // --display-system: the word of the one system to use (a DisplaySystem's word); empty: the
    // session's own, WAYLAND_DISPLAY first, then DISPLAY.
    std::string pick;
};

// A system that serves this session: it runs the mode asked for (its exit status), or says in
// one line on stderr why it cannot do that mode (status 2).
class DisplaySession {
public:
    virtual ~DisplaySession() = default;
    virtual int Run(const Asked& asked) = 0;
    // The display this session draws on, as one saver a session tells it ("wayland:" and the
    // socket's path, "x11:" and the X display's host and number); empty: none that could hold
    // a second saver (a platform picked by hand).
    virtual std::string Place() const { return {}; }
};

// A system's answer to "can you serve this session?".
struct Probe {
    std::unique_ptr<DisplaySession> session;  // yes: it runs the mode
    // No: why, as a fragment of the one line said when no system serves (empty: this system
    // was no candidate for what was asked, and has nothing to say).
    std::string why;
    // No, and no later system may be asked: why is the whole line (a preview's missing window).
    bool final = false;
};

struct DisplaySystem {
    const char* name;
    const char* word;  // what --display-system names it by
    // Before any system is probed: the session, when its own variables ask for this system over
    // every other (a Wayland session, whose Xwayland root lies hidden); else null. May be null.
    // Never asked when --display-system names a system.
    std::unique_ptr<DisplaySession> (*claim)(const Asked& asked);
    // In the table's order, once no system claimed the session; or this alone, when
    // --display-system names it.
    Probe (*probe)(const Asked& asked);
    // Only when --display-system names it (the toolkit's window: the session's own variables
    // never ask for it).
    bool pickedOnly = false;
};

}  // namespace display
