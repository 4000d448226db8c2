// The screen modes: full screen, the desktop background and preview, each shown by the first
// display system of the table (display_systems.cpp) that serves this session.
//   The session picks the system, never the toolkit's QT_QPA_PLATFORM (set for other Qt
//     programs as often as not): first any system that claims the session by its own variables
//     (a Wayland session: $WAYLAND_DISPLAY names a socket; its compositor gets the scenes, even
//     when Xwayland offers an X display); else each in the table's order until one serves: X11
//     when its display answers (for the preview also the parent window's existence), Wayland
//     when its socket is there. --display-system names one alone: x11, wayland, or qt (Qt's
//     window, host/toolkit_calls.h: the toolkit program, on the platform Qt's own rules pick). The
//     system that serves runs the mode asked for, or says in one line that it cannot (exit 2).
//   One saver a session (one_saver.h): full screen or the background on a display that shows
//     one of that kind already ends at once, status 0, silent.
//   None serves: one line on stderr, "no display: " and each system's reason, exit 2, no window.
//   Each scene: the native window is prepared (its client size is the saver window's), the
//     saver window created (WM_CREATE; a refusal exits 1 after its message box, which the
//     toolkit program shows), the native window shown, and the loop run until the teardown ends
//     it with 0 (display/run_scene.h). SIGTERM and SIGINT close the saver the same way; before
//     the loop can hear them they end the process at once with 0 (and where the loop cannot
//     hear them at all, that is one line and exit 2 before anything is shown). Nothing is
//     printed on stdout.
//   A preview whose parent takes another size gets a new saver window, and so a new encounter,
//     at that size, once the parent has kept it for a moment.
//   No session bus is started: without DBUS_SESSION_BUS_ADDRESS, the toolkit (a message box,
//     Qt's window) would autolaunch one for the display that outlives the saver (a session
//     started with startx has none).
#include "modes.h"

#include "display_systems.h"
#include "../display/one_saver.h"

#include "../display/display.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// An address of no transport: a connection attempt fails at once, and nothing is launched.
void StartNoSessionBus() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus == nullptr || *bus == '\0') setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

// A server that dies while we write to it (while starting, in the monitors' parent, or any
// time after) is a failed write: the connection is marked broken and that is told in one
// line, never a death by SIGPIPE (seen: the server killed 5 ms into --root, exit 141).
void IgnoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

int RunChosen(const display::Asked& asked) {
    DisplayChoice choice = ChooseDisplaySystem(asked);
    if (choice.session != nullptr) {
        if (asked.mode == display::Asked::Preview) return choice.session->Run(asked);
        const SaverSlot slot(asked.mode == display::Asked::Background ? "background" : "fullscreen",
                             choice.session->Place());
        if (slot.HeldElsewhere()) return 0;
        return choice.session->Run(asked);
    }
    std::fprintf(stderr, "cosmoria: %s\n", choice.line.c_str());
    return 2;
}

int Run(const display::Asked& asked) {
    display::EndOnTermination();
    IgnoreBrokenPipes();
    StartNoSessionBus();
    const int status = RunChosen(asked);
    // The display is done with: the exit needs no bound.
    display::EndingDone();
    return status;
}

}  // namespace

int RunFullScreen(bool span, int scale, const std::string& system) {
    display::Asked asked;
    asked.span = span;
    asked.scale = scale;
    asked.pick = system;
    return Run(asked);
}

int RunBackground(bool span, int scale, const std::string& system) {
    display::Asked asked;
    asked.mode = display::Asked::Background;
    asked.span = span;
    asked.scale = scale;
    asked.pick = system;
    return Run(asked);
}

int RunPreview(uint64_t windowId, const std::string& typed, int scale, const std::string& system) {
    display::Asked asked;
    asked.mode = display::Asked::Preview;
    asked.scale = scale;
    asked.pick = system;
    asked.windowId = windowId;
    asked.windowText = typed;
    return Run(asked);
}
