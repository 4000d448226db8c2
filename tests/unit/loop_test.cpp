// The drawing modes' own loop and the host's backend on it, with the real saver window: timers
// and what they deliver, the message box a failed creation asks for, pausing while unseen, the
// queued teardown, and SIGTERM as a call on the loop.
#include "../display/recording_output.h"
#include "platform/display/loop.h"
#include "platform/host/saver_host.h"
#include "platform/objects.h"
#include "platform/testing.h"
#include "saver/saver_window.h"
#include "sim/palette.h"
#include "sim/universe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Box {
    std::string text, caption;
};

class LoopBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform_testing::Reset();
        Universe = UniverseRecord{};
        SetSaverMode(SaverMode::FullScreen);
        InstallBackend(&backend);
        backend.SetOutput(&output);
    }
    void TearDown() override {
        if (IsWindowObject(window)) HostDestroySaverWindow(window);
        backend.SetOutput(nullptr);
        InstallBackend(nullptr);
        platform_testing::Reset();
        SetSaverMode(SaverMode::Offscreen);
    }
    // Runs the loop for about ms milliseconds.
    void RunFor(int ms) {
        loop.Start(ms, 0, [this] { loop.Quit(0); });
        loop.Run();
    }
    display::Loop loop;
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
        RunFor(100);
        EXPECT_EQ(backend.TimerFirings(), 0) << c.why;
        EXPECT_EQ(Universe.StepCount, 0) << c.why;
        EXPECT_EQ(output.presents, 0) << c.why;
    }
}

TEST_F(LoopBackendTest, TicksArePresentedAndNeverPileUp) {
    window = HostCreateSaverWindow(320, 200);
    ASSERT_NE(window, nullptr);
    // The first tick waits for no period: it comes as soon as the loop runs.
    RunFor(5);
    EXPECT_EQ(Universe.StepCount, 1) << "one tick on the loop's first pass";
    EXPECT_EQ(output.presents, 1);
    RunFor(200);
    EXPECT_GE(Universe.StepCount, 5) << "20 ms ticks keep coming";
    EXPECT_EQ(output.presents, Universe.StepCount) << "each delivered tick is presented once";

    // The loop blocked for 15 periods: one tick afterwards, not fifteen. (The block is the
    // point here, not a wait for something.)
    int before = Universe.StepCount;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    RunFor(5);
    EXPECT_EQ(Universe.StepCount - before, 1);

    // A new period restarts the timer, its first expiry a period later: within 250 ms, two
    // ticks at 100 ms (at 20 ms there would be twelve).
    SetTimer(window, AnimationTimer, 100, nullptr);
    before = Universe.StepCount;
    RunFor(250);
    EXPECT_GE(Universe.StepCount - before, 1);
    EXPECT_LE(Universe.StepCount - before, 2) << "100 ms period, not 20";
    // A killed timer delivers nothing more.
    KillTimer(window, AnimationTimer);
    TimerId = 0;
    before = Universe.StepCount;
    RunFor(150);
    EXPECT_EQ(Universe.StepCount, before);
}

// While the output says its window cannot be seen, no timer fires at all (no tick, no wakeup),
// also one set meanwhile; seen again, the ticks come back.
TEST_F(LoopBackendTest, NoTimerFiresWhileTheWindowCannotBeSeen) {
    window = HostCreateSaverWindow(320, 200);
    ASSERT_NE(window, nullptr);
    RunFor(100);
    ASSERT_GE(Universe.StepCount, 3) << "ticks before hiding";
    struct Step {
        const char* what;
        void (*act)(RecordingOutput&, HWND);
        bool ticks;
    } steps[] = {
        {"hidden", [](RecordingOutput& o, HWND) { o.Report(false); }, false},
        {"a new period set while hidden", [](RecordingOutput&, HWND w) { SetTimer(w, AnimationTimer, 30, nullptr); },
         false},
        {"hidden reported twice", [](RecordingOutput& o, HWND) { o.Report(false); }, false},
        {"seen again", [](RecordingOutput& o, HWND) { o.Report(true); }, true},
        {"seen reported twice", [](RecordingOutput& o, HWND) { o.Report(true); }, true},
    };
    for (const Step& step : steps) {
        step.act(output, window);
        const long firings = backend.TimerFirings();
        const int ticks = Universe.StepCount;
        RunFor(200);
        if (step.ticks) {
            EXPECT_GE(Universe.StepCount - ticks, 3) << step.what;
        } else {
            EXPECT_EQ(backend.TimerFirings(), firings) << step.what << ": a timer fired";
            EXPECT_EQ(Universe.StepCount, ticks) << step.what;
        }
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
    loop.Start(3000, 0, [this] { loop.Quit(7); });
    EXPECT_EQ(loop.Run(), 0) << "the teardown ended the loop (7: it never did)";
    EXPECT_TRUE(aliveAfterKey);
    EXPECT_TRUE(closingAfterKey);
    EXPECT_TRUE(backend.TornDown());
    EXPECT_FALSE(IsWindowObject(window)) << "WM_DESTROY sent and the window freed";
    EXPECT_EQ(output.closes, 1);
    EXPECT_EQ(Universe.StepCount, stepsAtKey) << "no tick after closing began";
    EXPECT_EQ(HuePalette, nullptr) << "the teardown released the palette";
    window = nullptr;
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
