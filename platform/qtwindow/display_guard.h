// Qt on a display that may go away at any moment. Qt's xcb plugin meets a server that dies or
// resets while it starts with a fatal message (an abort), a crash on the replies it did not
// get, or Xlib's own message and exit(1); later, with its own message and exit(1). Under the
// guard each of these is one line on stderr and exit 2.
//   From construction (before Qt starts) until Started(): Qt's messages are held back. The
//     display check's connection stays open, so the server keeps a client while Qt connects,
//     and its socket tells whether the server is still there.
//   Started(): Qt holds its own connection; one round trip on it proves it. The held messages
//     go out, the check's connection is closed, and Qt's own socket tells from now on.
//   Whenever the display is gone: a Qt message of any kind, a crash (SIGSEGV, SIGBUS, SIGFPE,
//     SIGILL, SIGABRT) or an Xlib I/O error ends the process with the one line for the phase
//     (lostWhileStarting, else "lost the connection to the X display NAME"), exit 2.
//     A thread watches the witness as well: gone for a second and nothing else has ended the
//     process (its main thread stuck outside the event loop), it ends it the same way.
//   A fatal message while the display is there: "cosmoria: <cannotStart or 'stopped by the
//     toolkit'>: <its first line>", exit 2. A crash while it is there takes its default action
//     the first time, and so does a crash signal sent by another process, at once.
// One guard at a time, for the life of a mode; the destructor puts everything back.
#pragma once

#include "../display/display_check.h"

#include <string>

class DisplayGuard {
public:
    // lostWhileStarting and cannotStart: after "cosmoria: ", without a line break.
    DisplayGuard(const DisplayFound& found, const std::string& lostWhileStarting, const std::string& cannotStart);
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard&) = delete;
    DisplayGuard& operator=(const DisplayGuard&) = delete;

    // The QApplication exists. Ends the process (one line, exit 2) when its display is gone.
    void Started();
};

// For a host that met a failure (a reply that did not come, a window that could not be shown)
// and is about to report or accept it: when the display itself is gone, that is what is told,
// in the guard's one line (exit 2). Returns when it is not, or when no guard is up.
void EndIfDisplayGone();

// Qt's Wayland platform plugin is installed: what a Wayland display needs for Qt's windows.
bool QtWaylandPluginPresent();
