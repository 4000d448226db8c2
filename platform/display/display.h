// What every screen output shares: the Output interface that an output (x11/, qtwindow/,
// wayland/) implements, and the first answer to SIGTERM, SIGINT and SIGCHLD. The loop that runs
// the saver window's timers without a toolkit is loop.h; the modes (modes/saver_modes.cpp) pick
// an output.
#pragma once

#include "../core/objects.h"
#include "../core/backend.h"
#include "monitor_layout.h"

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace display {

// What shows one saver window's surface on a screen. Prepared before the saver window exists
// (its client size comes from here), shown once creation has succeeded: a box that creation
// shows then stays above nothing of ours.
class Output {
public:
    virtual ~Output() = default;
    // The client area in device pixels: one star is one physical pixel.
    virtual int ClientWidth() const = 0;
    virtual int ClientHeight() const = 0;
    // Creates and maps the native window for the created saver window. False, with a
    // one-line reason, when that is impossible (the preview parent is already gone).
    virtual bool Show(HWND window, std::string& error) = 0;
    // After a tick: sends what changed (or all of it) and starts a new list of changes.
    virtual void Present(HWND window) = 0;
    // The saver window is gone: stop drawing and take the native window down.
    virtual void Close() = 0;

    // The saver window was made again, at the client size now given, after Resized: its
    // surface is what is drawn from now on, on a window cleared to black.
    virtual void Adopt(HWND) {}

    // Who hears that the window can no longer, or again, be seen (the backend: its ticks stop
    // meanwhile), and that the window it lives in took another size (the mode: a new saver
    // window at the new ClientWidth and ClientHeight). An output may never call either.
    void OnSeen(std::function<void(bool)> seen) { seen_ = std::move(seen); }
    void OnResized(std::function<void()> resized) { resized_ = std::move(resized); }

protected:
    void Seen(bool seen) {
        if (seen_) seen_(seen);
    }
    void Resized() {
        if (resized_) resized_();
    }

private:
    std::function<void(bool)> seen_;
    std::function<void()> resized_;
};

// One expiry of a saver window's timer, as every display backend delivers it: through
// HostSendMessage; after a tick that ran, the output shows what changed, and the window's
// surface goes to huge pages once its first frame is shown (Surface::UseHugePages).
void DeliverTimer(HWND window, UINT_PTR id, Output* output);

// Until a loop hears them (Loop::CatchTermination, or the Qt output's TerminationWatch), nothing
// is shown and nothing needs undoing: SIGTERM and SIGINT end the process at once with status 0. Called first thing in a mode that shows
// a window, so that a signal while the display is checked or Qt starts is no death by it.
void EndOnTermination();

// SIGTERM and SIGINT from now on each write a byte to a pipe (a handler may do nothing more)
// and mark TerminationAsked; returns the pipe's end to watch, -1 (errno set) when none could be
// made: the signals then keep the action they had.
int CatchTermination();
// SIGCHLD the same way, on the same pipe.
int CatchChildren();

// How long a process whose loop hears SIGTERM and SIGINT has, from the first of them, to end by
// itself: a display server that stopped answering leaves a write or a reply waited for forever,
// and a daemon that sends SIGTERM expects the saver gone. Past the bound the process ends with
// EndingStatus, what the signal ends it with anyway, after SIGKILL to every scene it keeps.
constexpr int EndingBoundMs = 750;
constexpr int EndingStatus = 0;
// The termination signals caught from now on are bound (Loop::CatchTermination calls it).
void BoundTheEnding();
// What is left needs no display (the exit, its sanitizers' checks): the bound is lifted.
void EndingDone();
// A scene's process, killed at the bound, and one reaped.
void KeepScene(pid_t pid);
void ForgetScene(pid_t pid);
// Reads what the pipe holds, so that it can wake the loop again.
void DrainTermination(int fd);
// Which signals the pipe's bytes stood for since the last call (CatchTermination's, CatchChildren's).
struct CaughtSignals {
    bool termination = false;
    bool children = false;
};
CaughtSignals TakeSignals();
// Back to the signals' default action, the bound lifted.
void ReleaseTermination();
// In a forked child: the parent's pipe closed and its marks forgotten, no bound and no scenes
// kept, SIGTERM and SIGINT as EndOnTermination leaves them, SIGCHLD at its default.
void ForgetSignals();
// A signal came since CatchTermination (readable from any thread and from a handler's caller).
bool TerminationAsked();

}  // namespace display
