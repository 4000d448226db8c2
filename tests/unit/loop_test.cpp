// The drawing modes' own loop and the host's backend on it, with the real saver window: timers
// and what they deliver, the message box a failed creation asks for, pausing while unseen, the
// queued teardown, and SIGTERM as a call on the loop. The timers run on a clock the test moves,
// so each count is exact and none depends on how busy the machine is.
#include "../display/recording_output.h"
#include "fixture.h"
#include "platform/display/loop.h"
#include "platform/host/saver_host.h"
#include "platform/objects.h"
#include "platform/testing.h"
#include "saver/saver_window.h"
#include "sim/palette.h"
#include "sim/universe.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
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
