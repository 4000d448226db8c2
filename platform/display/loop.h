// The one event loop of every process that runs without a toolkit (each screen's drawing
// process, X11's or Wayland's, and the parents that supervise them): file descriptors and timers
// waited for with poll(2), descriptors whose reading brackets the wait (a Wayland connection),
// SIGTERM, SIGINT and SIGCHLD as calls on the loop, calls queued for after the current one; and
// the host's backend on it (the saver window's timers, message boxes, the teardown).
#pragma once

#include "display.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <poll.h>
#include <utility>
#include <vector>

namespace display {

// Where a loop reads the time and how long its wait may last. The outputs' loops run on the
// monotonic clock; a test gives its loop a clock it moves itself, so that timers are tested
// without waiting in real time and without depending on how busy the machine is.
class Clock {
public:
    virtual int64_t NowMs() const = 0;
    // The wait's timeout in milliseconds for poll(2) when the next deadline is deadlineMs on
    // this clock (-1: none): the time left until then, 0 once it has passed.
    virtual int WaitMs(int64_t deadlineMs) const = 0;

protected:
    ~Clock() = default;
};

// CLOCK_MONOTONIC, in milliseconds.
const Clock& MonotonicClock();

class Loop {
public:
    using TimerId = uint64_t;

    explicit Loop(const Clock& clock = MonotonicClock()) : clock_(clock) {}

    // The loop's clock, in milliseconds: what its timers count in.
    int64_t NowMs() const { return clock_.NowMs(); }

    // onReady runs whenever fd can be read (or has hung up). One callback per descriptor.
    void Watch(int fd, std::function<void()> onReady);
    // A descriptor read around the wait, as a Wayland connection must be (prepare, read or
    // cancel): before runs just before each wait and returns the poll(2) events to wait for on
    // fd, 0 to leave it out of this wait; after runs once that wait is over, every time before
    // ran, whatever ended the wait (also a Quit meanwhile), with what poll saw on fd (0 when
    // left out). The afters run before any other descriptor's call and the timers.
    void WatchAround(int fd, std::function<short()> before, std::function<void(short revents)> after);
    // Either kind.
    void Unwatch(int fd);
    // Runs before every wait (a connection's queued events taken, its requests flushed).
    void BeforeWait(std::function<void()> call) { beforeWait_ = std::move(call); }

    // fire runs firstMs from now, then every periodMs (0: once). A timer that fell behind fires
    // once, not once per missed period. Stopping one that is not running does nothing.
    TimerId Start(int64_t firstMs, int64_t periodMs, std::function<void()> fire);
    void Stop(TimerId id);
    bool Running(TimerId id) const { return timers_.count(id) != 0; }
    // A running timer's next expiry moved to firstMs from now, its period kept; false when it
    // is not running. Unlike Stop and Start, it obtains no memory (a timer moved at every tick).
    bool Restart(TimerId id, int64_t firstMs);

    // After the call that runs now, before the loop waits again.
    void Post(std::function<void()> call) { posted_.push_back(std::move(call)); }

    // SIGTERM and SIGINT become calls of onSignal on the loop, and the process's ending is bound
    // (display.h: EndingBoundMs). False, with errno, when the pipe could not be made: they keep
    // the action they had, and the caller says so.
    bool CatchTermination(std::function<void()> onSignal);
    // SIGCHLD the same way (a child ended, or several: reap them all). Termination is heard
    // first when both came, and nothing more after a Quit.
    bool CatchChildren(std::function<void()> onChildren);

    // Waits and calls until Quit; returns its code. Quit before Run: Run returns at once. Run
    // may be called again after it returned.
    int Run();
    // One pass of Run: the posted calls, the wait (as long as the clock allows), the ready
    // descriptors' calls, the timers due (in the order they were started). Quit's code once the loop ended (what Run returns,
    // also 1 when the wait failed), nothing while it goes on. On a clock a test moves, the
    // test's step after each move.
    std::optional<int> RunOnce();
    void Quit(int code);

private:
    struct Timer {
        int64_t due;
        int64_t period;
        std::function<void()> fire;
    };
    struct Around {
        std::function<short()> before;
        std::function<void(short)> after;
    };
    int Timeout() const;
    void FireDue();
    bool Pass();  // false when the wait failed
    void WatchSignals(int fd);

    const Clock& clock_;

    std::map<int, std::function<void()>> watched_;
    std::map<int, Around> around_;
    std::function<void()> onTermination_, onChildren_;
    std::map<TimerId, Timer> timers_;
    TimerId nextId_ = 1;
    std::vector<std::function<void()>> posted_;
    std::function<void()> beforeWait_;
    // Kept between passes, so that a wakeup obtains no memory for them.
    std::vector<pollfd> fds_;
    std::vector<int> prepared_;  // the descriptors whose before ran in this pass
    std::vector<TimerId> due_;
    int quitCode_ = 0;
    bool quit_ = false;
};

// The host's backend on a Loop, as the Qt output's QtBackend is on Qt's:
//   TimerSet: one loop timer per (window, id); a new one fires first as soon as the loop runs,
//     a restarted one a period later. Each expiry is delivered by DeliverTimer (display.h).
//   SetSeen: while the window cannot be seen no timer runs (no tick, no wakeup); seen again,
//     each starts anew, its first expiry a period later.
//   ShowMessageBox: through showBox (a box of the toolkit program's, waited for).
//   CloseRequested: the teardown is queued (never run inside the input event that asked for
//     it): WM_DESTROY through HostDestroySaverWindow, the native window taken down, the loop
//     told to end with 0.
class LoopBackend final : public HostBackend {
public:
    using ShowBox = std::function<int(const char* text, const char* caption)>;
    LoopBackend(Loop& loop, ShowBox showBox);
    ~LoopBackend() override;
    void TimerSet(HWND window, UINT_PTR id, UINT periodMs) override;
    void TimerKilled(HWND window, UINT_PTR id) override;
    int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) override;
    void CloseRequested(HWND window) override;

    void SetOutput(Output* output);
    void SetSeen(bool seen);
    bool Seen() const { return seen_; }
    // Any timer of the window's set, running or held while unseen.
    bool HasTimers() const { return !timers_.empty(); }
    long TimerFirings() const { return firings_; }
    bool TornDown() const { return tornDown_; }

private:
    struct Timer {
        int64_t period;
        Loop::TimerId running = 0;  // 0 while stopped (not seen)
    };
    void Arm(HWND window, UINT_PTR id, Timer& timer, int64_t firstMs);
    void Fire(HWND window, UINT_PTR id);
    void TearDown(HWND window);

    Loop& loop_;
    ShowBox showBox_;
    std::map<std::pair<HWND, UINT_PTR>, Timer> timers_;
    Output* output_ = nullptr;
    bool seen_ = true;
    long firings_ = 0;
    bool tornDown_ = false;
};

}  // namespace display
