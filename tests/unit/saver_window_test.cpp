/*
 * Drives the saver's window from creation through messages to teardown and checks what each step
 * leaves behind. HostCreateSaverWindow sets up the timer, star arrays and palette, HostSendMessage
 * hands the window ticks and input, and HostDestroySaverWindow releases it all. Results are read
 * from the program's globals (Universe, SaverSettings, TimerId, HuePalette), from the window
 * object, and from the platform_testing counters, whose Fail() switches make a chosen call refuse.
 * Because those globals outlive a window, a test that runs several independent scenes calls
 * ClearProgramState before each.
 */
#include "fixture.h"
#include "platform/core/backend.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Owns the window of the running test. A test that destroys it itself must set the member back to
// nullptr, or TearDown would destroy it a second time.
class SaverWindow : public ProgramTest {
protected:
    void TearDown() override {
        // Also reached when a failed ASSERT leaves a test early, so a window still held in the
        // member is released before the base fixture's own teardown.
        if (window != nullptr) HostDestroySaverWindow(window);
        ProgramTest::TearDown();
    }
    HWND window = nullptr;
};

// A display host stand-in whose message box, like a real modal box, runs a loop that hands the
// already-started timer's message to the window.
class TimerDuringMessageBox final : public HostBackend {
public:
    // Stays null until the program starts a timer. The message box relies on TimerSet having run
    // first.
    HWND target = nullptr;
    int boxes = 0;
    void TimerSet(HWND w, UINT_PTR, UINT) override { target = w; }
    void TimerKilled(HWND, UINT_PTR) override {}
    int ShowMessageBox(HWND, const char*, const char*, UINT) override {
        ++boxes;
        // Sent from inside the box, so the tick arrives while the call that raised the box has yet
        // to return.
        HostSendMessage(target, WM_TIMER, 1, 0);
        return IDOK;
    }
    void CloseRequested(HWND) override {}
};

}  // namespace

TEST_F(SaverWindow, CreationPreparesEverythingAndTeardownReleasesIt) {
    SaverSettings.StarSize = 7;  // whatever it held, creation uses 1
    window = HostCreateSaverWindow(640, 480);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(SaverSettings.StarSize, 1);
    EXPECT_EQ(Universe.StarCapacity, 350);
    // The clip edge lies one past the width: 640 + 1 = 641.
    EXPECT_EQ(Universe.ClipRight, 641);
    EXPECT_EQ(TimerId, 1);
    ASSERT_EQ(window->timers.size(), 1u);
    EXPECT_EQ(window->timers[0].id, 1u);
    EXPECT_EQ(window->timers[0].periodMs, SaverSettings.Speed < 10 ? 10u : SaverSettings.Speed);
    EXPECT_NE(HuePalette, nullptr);
    EXPECT_EQ(Universe.NeedsReset, 1);
    // Read before teardown, then compared with both heap counters, since each galaxy has one star
    // array.
    INT galaxies = Universe.GalaxyCount;

    HostDestroySaverWindow(window);
    window = nullptr;
    auto& n = platform_testing::Count();
    EXPECT_EQ(n.timersKilled, 1);
    EXPECT_EQ(n.palettesDeleted, 1);
    EXPECT_EQ(n.palettesFreed, 1);
    EXPECT_EQ(n.localFrees, 1);
    EXPECT_EQ(n.heapFrees, galaxies);
    EXPECT_EQ(n.heapAllocs, galaxies);
    EXPECT_EQ(HuePalette, nullptr);
    // Goes over the whole table, including slots the scene did not use, so no stale pointer
    // remains anywhere.
    for (const Galaxy& g : Universe.GalaxyTable) EXPECT_EQ(g.Stars, nullptr);
}

// After a tick the window's context holds the hue palette, which the teardown deletes without
// selecting another: it is freed with the context, once nothing can realise it any more.
TEST_F(SaverWindow, TeardownAfterATickFreesThePaletteLeftSelected) {
    window = HostCreateSaverWindow(64, 48);
    ASSERT_NE(window, nullptr);
    HostSendMessage(window, WM_TIMER, 1, 0);
    // Proves the tick ran, since the palette is left selected in the context only after one.
    ASSERT_EQ(Universe.StepCount, 1);
    auto& n = platform_testing::Count();
    // Sent by hand instead of calling HostDestroySaverWindow, so the program's teardown runs while
    // the window object and its context still exist. DestroyWindowObject then ends the context,
    // and only there does palettesFreed go from 0 to 1.
    HostSendMessage(window, WM_DESTROY, 0, 0);
    EXPECT_EQ(n.palettesDeleted, 1);
    EXPECT_EQ(n.palettesFreed, 0) << "the context still holds it";
    EXPECT_EQ(RealizePalette(GetDC(window)), 255u) << "and may realise it again";
    DestroyWindowObject(window);
    window = nullptr;
    EXPECT_EQ(n.palettesFreed, 1);
}

TEST_F(SaverWindow, MessagesGoWhereTheyShould) {
    window = HostCreateSaverWindow(64, 48);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(HostSendMessage(window, WM_ERASEBKGND, 0, 0), 0);
    // The window procedure does not look at the timer id: 1 is the saver's own, 7 and 0 are not,
    // and each still advances StepCount by one.
    for (WPARAM id : {1u, 7u, 0u}) {
        INT before = Universe.StepCount;
        HostSendMessage(window, WM_TIMER, id, 0);
        EXPECT_EQ(Universe.StepCount, before + 1) << "timer id " << id << " runs one tick";
    }
    EXPECT_EQ(SaverWindowProc(window, WM_SETTEXT, 0, 0), 0);
    // A closing saver gets no more ticks.
    HostBeginClose(window);
    // Read after the close has begun, so the comparison covers just the tick sent next.
    INT before = Universe.StepCount;
    HostSendMessage(window, WM_TIMER, 1, 0);
    EXPECT_EQ(Universe.StepCount, before);
}

TEST_F(SaverWindow, FullScreenClosesOnInputButNotOnJitter) {
    struct Case {
        UINT message;
        // Packed as mouse messages pack it, y in the high word and x in the low: (102 << 16) | 103
        // is x 103, y 102, which is 3 and 2 pixels from the start at 100, 100.
        LPARAM lParam;
        bool closes;
        const char* why;
    } cases[] = {
        {WM_KEYDOWN, 0, true, "a key"},
        {WM_LBUTTONDOWN, 0, true, "a mouse button"},
        {WM_MOUSEMOVE, (102 << 16) | 103, false, "a move of 3 pixels is jitter"},
        {WM_MOUSEMOVE, (100 << 16) | (100 + PointerSlack + 1), true, "a move past the slack"},
    };
    for (const Case& c : cases) {
        ClearProgramState();
        SetSaverMode(SaverMode::FullScreen);
        HWND w = HostCreateSaverWindow(32, 32);
        ASSERT_NE(w, nullptr);
        // The first move only sets the reference point. If it closed the window by itself, the
        // jitter case would fail.
        HostSendMessage(w, WM_MOUSEMOVE, 0, (100 << 16) | 100);  // where the pointer starts
        HostSendMessage(w, c.message, 0, c.lParam);
        EXPECT_EQ(w->closing, c.closes) << c.why;
        HostDestroySaverWindow(w);
    }
    ClearProgramState();
    SetSaverMode(SaverMode::Preview);
    window = HostCreateSaverWindow(32, 32);
    HostSendMessage(window, WM_KEYDOWN, 0, 0);
    EXPECT_FALSE(window->closing) << "a preview does not close on input";
}

TEST_F(SaverWindow, RefusedStarArrayFailsCreationAndTeardownRunsOverThePart) {
    SaverSettings = {};
    PinCalendarTime(1);  // the seed-1 scene draws 3 galaxies
    // Lets two allocations through and refuses the next, so with 3 galaxies the arrays of 0 and 1
    // exist and that of 2 does not.
    platform_testing::Fail().heapAlloc.remaining = 2;
    TimerDuringMessageBox host;
    InstallBackend(&host);
    window = HostCreateSaverWindow(640, 480);
    // The host is a local object, so it is uninstalled before it goes out of scope, and before the
    // checks that could end the test.
    InstallBackend(nullptr);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(host.boxes, 1);
    EXPECT_EQ(Universe.StepCount, 0) << "no tick may run while creation is still under way";
    auto& n = platform_testing::Count();
    EXPECT_EQ(n.heapAllocs, 2);
    EXPECT_EQ(n.heapFrees, 2) << "the arrays of galaxies 0 and 1 are released, the rest passed over";
    // The timer is started before the star arrays are allocated, so the failed creation has one to
    // kill.
    EXPECT_EQ(n.timersKilled, 1);
    EXPECT_EQ(n.palettesCreated, 0) << "nothing after the star arrays is prepared";
    EXPECT_EQ(n.localAllocs, 0);
}

TEST_F(SaverWindow, RefusedPaletteRecordOrPaletteFailsCreation) {
    struct Case {
        // A pointer to member picks which switch the row trips, so one loop body serves both
        // failures.
        platform_testing::FailAfter platform_testing::Switches::*which;
        const char* message;
        long localFrees;
        const char* why;
    } cases[] = {
        {&platform_testing::Switches::localAlloc, "No memory for pallette", 0, "no palette record"},
        {&platform_testing::Switches::createPalette, nullptr, 1, "CreatePalette refuses, silently"},
    };
    for (const Case& c : cases) {
        ClearProgramState();
        (platform_testing::Fail().*c.which).remaining = 0;
        EXPECT_EQ(HostCreateSaverWindow(64, 48), nullptr) << c.why;
        auto& boxes = OffscreenMessageBoxes();
        // A null message marks the failure that must show no box at all.
        if (c.message) {
            ASSERT_EQ(boxes.size(), 1u) << c.why;
            EXPECT_EQ(boxes[0].text, c.message);
            EXPECT_EQ(boxes[0].caption, "");
        } else {
            EXPECT_TRUE(boxes.empty()) << c.why;
        }
        auto& n = platform_testing::Count();
        EXPECT_EQ(n.timersKilled, 1) << c.why;
        EXPECT_EQ(n.palettesDeleted, 0) << c.why;
        // 0 when the record itself was refused, 1 when it was allocated and the palette made from
        // it was refused.
        EXPECT_EQ(n.localFrees, c.localFrees) << c.why;
        // The clock is not pinned here, so the number of galaxies is not fixed and the two
        // counters are compared with each other.
        EXPECT_EQ(n.heapFrees, n.heapAllocs) << c.why << ": every star array is released";
    }
}

TEST_F(SaverWindow, RefusedTimerStillCreatesAndNothingTicks) {
    platform_testing::Fail().setTimer.remaining = 0;
    window = HostCreateSaverWindow(64, 48);
    ASSERT_NE(window, nullptr);
    // Zero stands for no timer, and teardown goes by it when it leaves KillTimer out.
    EXPECT_EQ(TimerId, 0);
    EXPECT_TRUE(window->timers.empty());
    HostDestroySaverWindow(window);
    window = nullptr;
    EXPECT_EQ(platform_testing::Count().timersKilled, 0) << "teardown skips KillTimer";
}

TEST_F(SaverWindow, ZeroSpeedRunsAtTheShortestPeriod) {
    window = CreateWindowObject(SaverWindowProc, 16, 16);
    // The requested period of 0 is raised to 10 ms.
    EXPECT_EQ(SetTimer(window, 1, 0, nullptr), 1u);
    EXPECT_EQ(window->timers[0].periodMs, 10u);
    // The same id replaces the entry: its period goes from 10 to 25 and the list keeps its length
    // of one.
    EXPECT_EQ(SetTimer(window, 1, 25, nullptr), 1u);
    ASSERT_EQ(window->timers.size(), 1u) << "setting an id again restarts it";
    EXPECT_EQ(window->timers[0].periodMs, 25u);
    DestroyWindowObject(window);
    window = nullptr;
}

TEST_F(SaverWindow, SameClockBuildsTheSameScene) {
    std::vector<uint32_t> frames[2];
    for (auto& frame : frames) {
        ClearProgramState();
        // The scene is seeded from the clock, so equal times after a cleared state must give equal
        // frames.
        PinCalendarTime(1766400000);
        HWND w = HostCreateSaverWindow(200, 150);
        ASSERT_NE(w, nullptr);
        for (int t = 0; t < 50; ++t) HostSendMessage(w, WM_TIMER, 1, 0);
        // Taken before the window goes, since the surface belongs to it.
        frame = PixelColours(w->surface);
        HostDestroySaverWindow(w);
    }
    EXPECT_EQ(frames[0], frames[1]);
    int lit = 0;
    // Counts pixels that are not black. Two blank frames would also compare equal, so equality
    // alone proves little.
    for (uint32_t p : frames[0]) lit += p != 0;
    EXPECT_GT(lit, 100) << "the scene must actually draw stars";
}

// The saver's own drawing, its hue palette and black, fits the surface's bytes: every setting
// that changes what is drawn, over several scenes (each reset clears), and the first scene of
// Clear Screen off, keeps a byte a pixel, and the colours there are the palette's and black.
TEST_F(SaverWindow, TheSaversDrawingStaysInBytes) {
    struct Case {
        INT galaxies, erase, wrap, cls;
        const char* why;
    } cases[] = {
        {8, 0, 0, 1, "eight galaxies"},
        {8, 1, 1, 0, "trails, wrapping, Clear Screen off"},
        {2, 0, 1, 1, "two galaxies, wrapping"},
    };
    for (const Case& c : cases) {
        ClearProgramState();
        PinCalendarTime(1766400000);
        // The settings go in through the profile because creating the window loads them from
        // there. The ASSERT on NumGalaxy below confirms they arrived.
        WritePrivateProfileStringA("Screen Saver.Cosmoria", "NumGalaxy", std::to_string(c.galaxies).c_str(), "control.ini");
        // Turns the random count off, so NumGalaxy is used as given.
        WritePrivateProfileStringA("Screen Saver.Cosmoria", "Random", "0", "control.ini");
        WritePrivateProfileStringA("Screen Saver.Cosmoria", "Erase", std::to_string(c.erase).c_str(), "control.ini");
        WritePrivateProfileStringA("Screen Saver.Cosmoria", "Wrap", std::to_string(c.wrap).c_str(), "control.ini");
        WritePrivateProfileStringA("Screen Saver.Cosmoria", "Cls", std::to_string(c.cls).c_str(), "control.ini");
        window = HostCreateSaverWindow(320, 200);
        ASSERT_NE(window, nullptr) << c.why;
        ASSERT_EQ(SaverSettings.NumGalaxy, c.galaxies) << c.why;
        const uint32_t numbering = window->surface.numbering;
        // The first tick builds the first scene; two more scenes follow it.
        for (int scenes = 0; scenes < 3;) {
            HostSendMessage(window, WM_TIMER, 1, 0);
            // StepCount is 1 just after a scene's first tick, so this counts scenes as they begin.
            // The loop ends on the first tick of the third, with two complete scenes behind it.
            scenes += Universe.StepCount == 1;
        }
        window->surface.Flush();
        EXPECT_FALSE(window->surface.wide) << c.why;
        EXPECT_EQ(window->surface.numbering, numbering) << c.why << ": the indices kept their colours";
        // Must be sorted, as binary_search requires it.
        const std::vector<uint32_t> drawable = PaletteColours();
        for (const uint32_t rgb : PixelColours(window->surface))
            ASSERT_TRUE(std::binary_search(drawable.begin(), drawable.end(), rgb)) << c.why << std::hex << rgb;
        HostDestroySaverWindow(window);
        window = nullptr;
    }
}

// Any X client can make a window of 32767 a side: the saver window, its surface and the scene
// the program lays out take the part within the longest side a surface may have, so a tick
// draws only there (the sanitizers watch the writes).
TEST_F(SaverWindow, AWindowPastTheLongestSideIsDrawnInItsPartWithinIt) {
    struct Case {
        int width, height;
        int drawnWidth, drawnHeight;
        const char* why;
    } cases[] = {
        {32767, 3, 16384, 3, "the widest X window"},
        {5, 32767, 5, 16384, "the tallest X window"},
        {16385, 2, 16384, 2, "one past the limit"},
        {16384, 2, 16384, 2, "the limit itself"},
        {640, 480, 640, 480, "an ordinary window"},
    };
    for (const Case& c : cases) {
        window = HostCreateSaverWindow(c.width, c.height);
        ASSERT_NE(window, nullptr) << c.why;
        EXPECT_EQ(window->width, c.drawnWidth) << c.why;
        EXPECT_EQ(window->height, c.drawnHeight) << c.why;
        EXPECT_EQ(window->surface.width, c.drawnWidth) << c.why;
        EXPECT_EQ(window->surface.height, c.drawnHeight) << c.why;
        // One byte a pixel with no padding between rows: the 32767 by 3 window keeps 16384 * 3 =
        // 49152 bytes.
        EXPECT_EQ(window->surface.bytes.size(), static_cast<size_t>(c.drawnWidth) * c.drawnHeight) << c.why;
        // For the widest window this is 16385, so the layout follows the shortened width and not
        // the requested 32767.
        EXPECT_EQ(Universe.ClipRight, c.drawnWidth + 1) << c.why << ": the scene is laid out on what is drawn";
        for (int t = 0; t < 3; ++t) HostSendMessage(window, WM_TIMER, 1, 0);
        HostDestroySaverWindow(window);
        window = nullptr;
    }
}
