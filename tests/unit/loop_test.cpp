// The one loop and the host's backend on it, with the real saver window: timers and what they
// deliver, the message box a failed creation asks for, pausing while unseen, the queued
// teardown; the loop's timer policy alone; descriptors read around the wait; SIGTERM and SIGCHLD
// as calls on the loop, and a signal pipe that cannot be made. The timers run on a clock the
// test moves, so each count is exact and none depends on how busy the machine is. Every output
// and both parents run on this loop and this backend, so these cases pin them all.
#include "../display/recording_output.h"
#include "fixture.h"
#include "platform/display/loop.h"
#include "platform/host/saver_host.h"
#include "platform/core/objects.h"
#include "platform/core/testing.h"
#include "saver/saver_window.h"
#include "sim/palette.h"
#include "sim/universe.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <optional>
#include <string>
#include <vector>

namespace {

// Moves only when the test moves it; the loop's wait never blocks on it.
class DrivenClock final : public display::Clock {
public:
    int64_t NowMs() const override { return now; }
    int WaitMs(int64_t) const override { return 0; }
    int64_t now = 0;
};

struct Box {
    std::string text, caption;
};

// The saver window with its settings at their defaults (a profile folder of the test's own):
// its timer has the default period of 20 ms.
class LoopBackendTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        SetSaverMode(SaverMode::FullScreen);
        InstallBackend(&backend);
        backend.SetOutput(&output);
    }
    void TearDown() override {
        if (IsWindowObject(window)) HostDestroySaverWindow(window);
        backend.SetOutput(nullptr);
        InstallBackend(nullptr);
        ProgramTest::TearDown();
    }
    // Moves the clock ms milliseconds, a pass of the loop after each one; the loop's code if it
    // ended meanwhile.
    std::optional<int> Advance(int ms) {
        for (int i = 0; i < ms; ++i) {
            ++clock.now;
            if (std::optional<int> code = loop.RunOnce()) return code;
        }
        return std::nullopt;
    }
    DrivenClock clock;
    display::Loop loop{clock};
    std::vector<Box> boxes;
    display::LoopBackend backend{loop, [this](const char* text, const char* caption) {
                                     boxes.push_back({text, caption});
                                     return IDOK;
                                 }};
    RecordingOutput output;
    HWND window = nullptr;
};

TEST_F(LoopBackendTest, ACreationMessageBoxGoesToTheBoxAndNoTickRuns) {
    struct Case {
        void (*fail)();
        const char* text;
        const char* why;
    } cases[] = {
        {[] { platform_testing::Fail().heapAlloc.remaining = 1; }, "No mem for STAR=", "second star array refused"},
        {[] { platform_testing::Fail().localAlloc.remaining = 0; }, "No memory for pallette", "palette record refused"},
    };
    for (const Case& c : cases) {
        platform_testing::Reset();
        Universe = UniverseRecord{};
        boxes.clear();
        c.fail();
        window = HostCreateSaverWindow(320, 200);
        EXPECT_EQ(window, nullptr) << c.why;
        ASSERT_EQ(boxes.size(), 1u) << c.why;
        EXPECT_EQ(boxes[0].text.rfind(c.text, 0), 0u) << c.why << ": " << boxes[0].text;
        EXPECT_EQ(boxes[0].caption, "") << c.why << ": the caption given is empty";
        // The timer the window started before its universe goes with it.
        Advance(100);
        EXPECT_EQ(backend.TimerFirings(), 0) << c.why;
        EXPECT_EQ(Universe.StepCount, 0) << c.why;
        EXPECT_EQ(output.presents, 0) << c.why;
    }
}

TEST_F(LoopBackendTest, TicksArePresentedAndNeverPileUp) {
    window = HostCreateSaverWindow(320, 200);
    ASSERT_NE(window, nullptr);
    // The first tick waits for no period: it comes on the loop's first pass.
    loop.RunOnce();
    EXPECT_EQ(Universe.StepCount, 1) << "one tick on the loop's first pass";
    EXPECT_EQ(output.presents, 1);
    Advance(200);
    EXPECT_EQ(Universe.StepCount, 11) << "a tick every 20 ms after the first";
    EXPECT_EQ(output.presents, Universe.StepCount) << "each delivered tick is presented once";

    // The loop blocked for 15 periods: one tick afterwards, not fifteen, neither at once nor
    // made up on the passes that follow within a period.
    int before = Universe.StepCount;
    clock.now += 300;
    loop.RunOnce();
    EXPECT_EQ(Universe.StepCount - before, 1);
    Advance(19);
    EXPECT_EQ(Universe.StepCount - before, 1);

    // A new period restarts the timer, its first expiry a period later: none in the first
    // 99 ms, two ticks within 250 ms at 100 ms (at 20 ms there would be twelve).
    SetTimer(window, AnimationTimer, 100, nullptr);
    before = Universe.StepCount;
    Advance(99);
    EXPECT_EQ(Universe.StepCount - before, 0) << "the first expiry a period later";
    Advance(151);
    EXPECT_EQ(Universe.StepCount - before, 2) << "100 ms period, not 20";
    // A killed timer delivers nothing more.
    KillTimer(window, AnimationTimer);
    TimerId = 0;
    before = Universe.StepCount;
    Advance(150);
    EXPECT_EQ(Universe.StepCount, before);
}

// While the output says its window cannot be seen, no timer fires at all (no tick, no wakeup),
// also one set meanwhile; seen again, the ticks come back at the period set meanwhile, the first
// a period later.
TEST_F(LoopBackendTest, NoTimerFiresWhileTheWindowCannotBeSeen) {
    window = HostCreateSaverWindow(320, 200);
    ASSERT_NE(window, nullptr);
    Advance(100);
    ASSERT_EQ(Universe.StepCount, 6) << "ticks before hiding: at once, then every 20 ms";
    struct Step {
        const char* what;
        void (*act)(RecordingOutput&, HWND);
        int ticks;  // in the 210 ms after the step: seven periods of 30 ms
    } steps[] = {
        {"hidden", [](RecordingOutput& o, HWND) { o.Report(false); }, 0},
        {"a new period set while hidden", [](RecordingOutput&, HWND w) { SetTimer(w, AnimationTimer, 30, nullptr); },
         0},
        {"hidden reported twice", [](RecordingOutput& o, HWND) { o.Report(false); }, 0},
        {"seen again", [](RecordingOutput& o, HWND) { o.Report(true); }, 7},
        {"seen reported twice", [](RecordingOutput& o, HWND) { o.Report(true); }, 7},
    };
    for (const Step& step : steps) {
        step.act(output, window);
        const long firings = backend.TimerFirings();
        const int ticks = Universe.StepCount;
        Advance(210);
        EXPECT_EQ(backend.TimerFirings() - firings, step.ticks) << step.what << ": timers fired";
        EXPECT_EQ(Universe.StepCount - ticks, step.ticks) << step.what;
    }
}

TEST_F(LoopBackendTest, InputClosesThroughAQueuedTeardownThatEndsTheLoop) {
    window = HostCreateSaverWindow(320, 200);
    ASSERT_NE(window, nullptr);
    bool aliveAfterKey = false, closingAfterKey = false;
    int stepsAtKey = -1;
    loop.Start(100, 0, [&] {
        stepsAtKey = Universe.StepCount;
        HostSendMessage(window, WM_KEYDOWN, 0, 1);
        // Not torn down inside the input event that asked for it.
        aliveAfterKey = IsWindowObject(window);
        closingAfterKey = aliveAfterKey && window->closing;
        // A tick due now is held back: closing has begun.
        HostSendMessage(window, WM_TIMER, AnimationTimer, 0);
    });
    EXPECT_EQ(Advance(3000).value_or(-1), 0) << "the teardown ended the loop (-1: it never did)";
    EXPECT_TRUE(aliveAfterKey);
    EXPECT_TRUE(closingAfterKey);
    EXPECT_TRUE(backend.TornDown());
    EXPECT_FALSE(IsWindowObject(window)) << "WM_DESTROY sent and the window freed";
    EXPECT_EQ(output.closes, 1);
    EXPECT_EQ(Universe.StepCount, stepsAtKey) << "no tick after closing began";
    EXPECT_EQ(HuePalette, nullptr) << "the teardown released the palette";
    window = nullptr;
}

// What falling behind, stopping and starting mean, on the loop alone: each case starts its
// timers at 0 and moves the clock as it says, a pass after each step; then the expiries of
// timer A and B as the times they came at.
TEST(Loop, TimerPolicy) {
    struct Case {
        const char* what;
        int64_t periodA, periodB;  // 0: once
        bool aStopsB;              // A's call stops B
        std::vector<int64_t> steps;
        std::vector<int64_t> firedA, firedB;
    } cases[] = {
        {"a timer fires when due, then every period", 10, -1, false, {5, 10, 15, 20, 25, 30}, {10, 20, 30}, {}},
        {"behind by three periods: it fires once, then a period after that pass, not at once again",
         10, -1, false, {35, 36, 44, 45}, {35, 45}, {}},
        {"a once timer fires once", 0, -1, false, {5, 10, 20, 40}, {10}, {}},
        {"stopped by a call earlier in the same pass: it does not fire", 10, 10, true, {10, 20, 30}, {10, 20, 30}, {}},
        {"two timers due in one pass both fire", 10, 10, false, {10, 20}, {10, 20}, {10, 20}},
    };
    for (const Case& c : cases) {
        DrivenClock clock;
        display::Loop loop{clock};
        std::vector<int64_t> firedA, firedB;
        display::Loop::TimerId b = 0;
        loop.Start(10, c.periodA, [&] {
            firedA.push_back(clock.now);
            if (c.aStopsB) loop.Stop(b);
        });
        if (c.periodB >= 0) b = loop.Start(10, c.periodB, [&] { firedB.push_back(clock.now); });
        for (int64_t at : c.steps) {
            clock.now = at;
            loop.RunOnce();
            // Stopped before it fired, and started again after the pass: due with A each time.
            if (c.aStopsB && !loop.Running(b)) b = loop.Start(10, c.periodB, [&] { firedB.push_back(clock.now); });
        }
        EXPECT_EQ(firedA, c.firedA) << c.what;
        EXPECT_EQ(firedB, c.firedB) << c.what;
    }
}

// A timer moved before it was due comes a first delay after the move, then at its period;
// one that is not running is not started by a move.
TEST(Loop, ARestartMovesTheNextExpiry) {
    DrivenClock clock;
    display::Loop loop{clock};
    std::vector<int64_t> fired;
    const display::Loop::TimerId id = loop.Start(10, 30, [&] { fired.push_back(clock.now); });
    for (int64_t at : {8, 14, 18, 48, 50}) {
        clock.now = at;
        if (at == 8) {
            EXPECT_TRUE(loop.Restart(id, 10));
        }
        loop.RunOnce();
    }
    EXPECT_EQ(fired, (std::vector<int64_t>{18, 48}));
    loop.Stop(id);
    EXPECT_FALSE(loop.Restart(id, 10));
    EXPECT_FALSE(loop.Running(id));
}

// The befores and afters of descriptors read around the wait, on a pipe: what the before asks
// for is what the wait watches, and every before has its after.
TEST(Loop, ADescriptorReadAroundTheWait) {
    struct Case {
        const char* what;
        bool written;   // a byte is in the pipe before the pass
        short events;   // what before asks for
        bool quits;     // before ends the loop
        short seen;     // what after is told
    } cases[] = {
        {"readable, and waited for: after hears it", true, POLLIN, false, POLLIN},
        {"readable, but left out of this wait: after is told nothing", true, 0, false, 0},
        {"nothing to read: after is told nothing, the wait ends with the clock", false, POLLIN, false, 0},
        {"the before ended the loop: the wait is only a look, and its after still runs", true, POLLIN, true, POLLIN},
    };
    for (const Case& c : cases) {
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
        DrivenClock clock;
        display::Loop loop{clock};
        int befores = 0, afters = 0;
        short seen = -1;
        bool timerFired = false;
        loop.Start(0, 0, [&] { timerFired = true; });
        loop.WatchAround(
            ends[0],
            [&] {
                ++befores;
                if (c.quits) loop.Quit(4);
                return c.events;
            },
            [&](short revents) {
                ++afters;
                seen = static_cast<short>(revents & POLLIN);
            });
        if (c.written) {
            ASSERT_EQ(write(ends[1], "x", 1), 1);
        }
        const std::optional<int> code = loop.RunOnce();
        EXPECT_EQ(befores, 1) << c.what;
        EXPECT_EQ(afters, 1) << c.what;
        EXPECT_EQ(seen, c.seen) << c.what;
        EXPECT_EQ(code.value_or(-1), c.quits ? 4 : -1) << c.what;
        EXPECT_EQ(timerFired, !c.quits) << c.what << ": the timers after the afters, unless the loop ended";
        loop.Unwatch(ends[0]);
        loop.RunOnce();
        EXPECT_EQ(befores, 1) << c.what << ": no before once unwatched";
        close(ends[0]);
        close(ends[1]);
    }
}

// A child's end comes back as a call on the loop, where the parent reaps it.
TEST(Loop, AChildsEndIsACallOnTheLoop) {
    display::Loop loop;
    int status = -1;
    ASSERT_TRUE(loop.CatchChildren([&] {
        int s = 0;
        if (waitpid(-1, &s, WNOHANG) > 0) {
            status = s;
            loop.Quit(0);
        }
    }));
    // A generous limit: the check is that the call came, not how fast.
    loop.Start(30000, 0, [&] { loop.Quit(9); });
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(7);
    EXPECT_EQ(loop.Run(), 0) << "the child's end ended the loop (9: it never came)";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    signal(SIGCHLD, SIG_DFL);
}

// Without the pipe, the loop says so and the signals keep the action they had: SIGTERM is never
// left held where nothing hears it.
TEST(Loop, ASignalPipeThatCannotBeMadeIsToldAndChangesNothing) {
    platform_testing::Reset();
    struct sigaction before = {};
    before.sa_handler = SIG_IGN;
    sigemptyset(&before.sa_mask);
    sigaction(SIGTERM, &before, nullptr);
    sigaction(SIGCHLD, nullptr, &before);
    platform_testing::Fail().signalPipe.remaining = 0;
    display::Loop loop;
    errno = 0;
    EXPECT_FALSE(loop.CatchTermination([] {}));
    EXPECT_NE(errno, 0) << "errno tells why";
    EXPECT_FALSE(loop.CatchChildren([] {}));
    struct sigaction term = {}, child = {};
    sigaction(SIGTERM, nullptr, &term);
    sigaction(SIGCHLD, nullptr, &child);
    EXPECT_EQ(term.sa_handler, SIG_IGN) << "SIGTERM kept its action";
    EXPECT_EQ(child.sa_handler, before.sa_handler) << "SIGCHLD kept its action";
    sigset_t blocked;
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    EXPECT_FALSE(sigismember(&blocked, SIGTERM)) << "SIGTERM is not held back";
    signal(SIGTERM, SIG_DFL);
    platform_testing::Reset();
}

// A signal handler may only write a byte: SIGTERM comes back as a call on the loop, once, and
// the process lives on.
TEST(Loop, TerminationIsACallOnTheLoop) {
    display::Loop loop;
    int calls = 0;
    ASSERT_TRUE(loop.CatchTermination([&] {
        ++calls;
        loop.Quit(3);
    }));
    loop.Start(2000, 0, [&] { loop.Quit(9); });
    std::raise(SIGTERM);
    EXPECT_TRUE(display::TerminationAsked());
    EXPECT_EQ(loop.Run(), 3) << "the signal's call ended the loop (9: it never came)";
    EXPECT_EQ(calls, 1);
    display::ReleaseTermination();
}

}  // namespace
