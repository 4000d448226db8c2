// The Qt output's backend and its Qt window, in process on Qt's offscreen platform:
// timers and what they deliver, the message box that a failed creation shows, the queued
// teardown, and the Qt output's pixels and input.
#include "recording_output.h"
#include "platform/qtwindow/qt_backend.h"
#include "platform/qtwindow/qt_output.h"
#include "platform/host/saver_host.h"
#include "platform/core/objects.h"
#include "platform/core/testing.h"
#include "sim/palette.h"
#include "saver/saver_window.h"
#include "sim/universe.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

class QtBackendTest : public ::testing::Test {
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
    display::QtBackend backend;
    RecordingOutput output;
    HWND window = nullptr;
};

TEST_F(QtBackendTest, ACreationMessageBoxIsRealModalAndLetsNoTickThrough) {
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
        c.fail();
        QString title = "unset", text;
        int buttons = -1;
        bool owned = true, modal = false;
        long firingsBefore = backend.TimerFirings(), firingsDuringBox = 0;
        // The box's own loop runs this; the saver's timer (started before the universe) keeps
        // firing meanwhile. The box is answered once five firings have come through it, or
        // after 5 s at the latest (the check below then fails).
        QElapsedTimer open;
        open.start();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            firingsDuringBox = backend.TimerFirings() - firingsBefore;
            if (firingsDuringBox < 5 && open.elapsed() < 5000) return;
            poll.stop();
            title = box->windowTitle();
            text = box->text();
            buttons = static_cast<int>(box->buttons().size());
            owned = box->parentWidget() != nullptr;
            modal = box->isModal();
            box->button(QMessageBox::Ok)->click();
        });
        poll.start(10);
        window = HostCreateSaverWindow(320, 200);
        poll.stop();
        EXPECT_EQ(window, nullptr) << c.why;
        EXPECT_TRUE(text.startsWith(QString::fromLatin1(c.text))) << c.why << ": " << text.toStdString();
        EXPECT_EQ(title, QString()) << c.why << ": the caption given is empty";
        EXPECT_EQ(buttons, 1) << c.why;
        EXPECT_FALSE(owned) << c.why;
        EXPECT_TRUE(modal) << c.why;
        EXPECT_GE(firingsDuringBox, 5) << c.why << ": the timer ran during the box";
        EXPECT_EQ(Universe.StepCount, 0) << c.why << ": yet no tick reached the program";
        EXPECT_EQ(output.presents, 0) << c.why;
    }
}

TEST_F(QtBackendTest, TicksArePresentedAndNeverPileUp) {
    window = HostCreateSaverWindow(320, 200);
    ASSERT_NE(window, nullptr);
    // The first tick waits for no period: it comes as soon as the loop runs.
    QCoreApplication::processEvents();
    EXPECT_EQ(Universe.StepCount, 1) << "one tick on the loop's first pass";
    EXPECT_EQ(output.presents, 1);
    ASSERT_TRUE(QTest::qWaitFor([] { return Universe.StepCount >= 5; }, 5000)) << "20 ms ticks keep coming";
    EXPECT_EQ(output.presents, Universe.StepCount) << "each delivered tick is presented once";

    // The loop blocked for 15 periods: one tick afterwards, not fifteen. (The block is the
    // point here, not a wait for something.) A busy machine may make the two passes after it
    // slow enough for the next period to come: one more tick per 10 ms they took, at most.
    int before = Universe.StepCount;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QElapsedTimer passes;
    passes.start();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const int afterBlock = Universe.StepCount - before;
    EXPECT_GE(afterBlock, 1) << "the tick that came due";
    EXPECT_LE(afterBlock, 1 + passes.elapsed() / 10) << "missed periods made up, in " << passes.elapsed() << " ms";

    // A new period restarts the timer: three more ticks take at least three periods of 100 ms
    // (at 20 ms they would come in 60).
    SetTimer(window, AnimationTimer, 100, nullptr);
    before = Universe.StepCount;
    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Universe.StepCount - before >= 3; }, 5000)) << "ticks at 100 ms";
    EXPECT_GE(elapsed.elapsed(), 270) << "100 ms period, not 20";
    // A killed timer delivers nothing more: nothing within 150 ms, the point of this wait.
    KillTimer(window, AnimationTimer);
    TimerId = 0;
    before = Universe.StepCount;
    QTest::qWait(150);
    EXPECT_EQ(Universe.StepCount, before);
}

// While the output says its window cannot be seen, no timer fires at all (no tick, no wakeup),
// also one set meanwhile; seen again, the ticks come back.
TEST_F(QtBackendTest, NoTimerFiresWhileTheWindowCannotBeSeen) {
    window = HostCreateSaverWindow(320, 200);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([] { return Universe.StepCount >= 3; }, 5000)) << "ticks before hiding";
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
        if (step.ticks) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return Universe.StepCount - ticks >= 3; }, 5000)) << step.what;
        } else {
            // 200 ms, ten periods of 20 ms in which nothing may fire: the point of this wait.
            QTest::qWait(200);
            EXPECT_EQ(backend.TimerFirings(), firings) << step.what << ": a timer fired";
            EXPECT_EQ(Universe.StepCount, ticks) << step.what;
        }
    }
}

TEST_F(QtBackendTest, InputClosesThroughAQueuedTeardownThatEndsTheLoop) {
    window = HostCreateSaverWindow(320, 200);
    ASSERT_NE(window, nullptr);
    bool aliveAfterKey = false, closingAfterKey = false;
    int stepsAtKey = -1;
    QTimer::singleShot(100, [&] {
        stepsAtKey = Universe.StepCount;
        HostSendMessage(window, WM_KEYDOWN, 0, 1);
        // Not torn down inside the input event that asked for it.
        aliveAfterKey = IsWindowObject(window);
        closingAfterKey = aliveAfterKey && window->closing;
        // A tick due now is held back: closing has begun.
        HostSendMessage(window, WM_TIMER, AnimationTimer, 0);
    });
    // Only a limit, for a teardown that never comes.
    QTimer::singleShot(30000, [] { QCoreApplication::exit(7); });
    int code = QApplication::exec();
    EXPECT_EQ(code, 0) << "the teardown ended the loop (7: it never did)";
    EXPECT_TRUE(aliveAfterKey);
    EXPECT_TRUE(closingAfterKey);
    EXPECT_TRUE(backend.TornDown());
    EXPECT_FALSE(IsWindowObject(window)) << "WM_DESTROY sent and the window freed";
    EXPECT_EQ(output.closes, 1);
    EXPECT_EQ(Universe.StepCount, stepsAtKey) << "no tick after closing began";
    EXPECT_EQ(HuePalette, nullptr) << "the teardown released the palette";
    window = nullptr;
}

// The window on screen equals the surface, pixel for pixel, after ticks that sent only tiles.
TEST_F(QtBackendTest, QtOutputShowsTheSurfaceExactlyAndClosesOnInput) {
    std::string error;
    std::unique_ptr<display::Output> qt = display::PrepareQtFullScreen(error);
    ASSERT_NE(qt, nullptr) << error;
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(qt->ClientWidth(), screen->geometry().width());
    ASSERT_EQ(qt->ClientHeight(), screen->geometry().height());
    backend.SetOutput(qt.get());
    window = HostCreateSaverWindow(qt->ClientWidth(), qt->ClientHeight());
    ASSERT_NE(window, nullptr);
    auto* native = dynamic_cast<QWindow*>(qt.get());
    ASSERT_NE(native, nullptr);
    ASSERT_TRUE(qt->Show(window, error)) << error;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(native));
    ASSERT_TRUE(QTest::qWaitFor([] { return Universe.StepCount > 5; }, 5000)) << "ticks on the Qt output";
    EXPECT_TRUE(window->surface.changed.empty()) << "the last tick was presented";

    QImage shown = screen->grabWindow(native->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.width(), window->surface.width);
    ASSERT_EQ(shown.height(), window->surface.height);
    long stars = 0, wrong = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            uint32_t want = window->surface.At(x, y);
            if ((shown.pixel(x, y) & 0xFFFFFFu) != want) ++wrong;
            if (want != 0) ++stars;
        }
    EXPECT_GT(stars, 100);
    EXPECT_EQ(wrong, 0) << "pixels on screen that differ from the surface";

    // A move within the slack from the start position keeps it; a longer move or a key ends
    // it, each on a fresh saver window.
    HostDestroySaverWindow(window);
    struct Input {
        void (*send)(QWindow*, QPoint);
        const char* why;
    } inputs[] = {
        {[](QWindow* w, QPoint c) { QTest::mouseMove(w, c + QPoint(-5, 0)); }, "a move of 5 pixels"},
        {[](QWindow* w, QPoint) { QTest::keyClick(w, Qt::Key_A); }, "a key"},
        {[](QWindow* w, QPoint c) { QTest::mouseClick(w, Qt::RightButton, {}, c); }, "a right button"},
    };
    for (const Input& input : inputs) {
        window = HostCreateSaverWindow(qt->ClientWidth(), qt->ClientHeight());
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(qt->Show(window, error)) << error;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(native));
        QPoint centre(200, 150);
        SetPointerOrigin(centre.x(), centre.y());
        QTest::mouseMove(native, centre + QPoint(3, 0));
        QTest::mouseMove(native, centre + QPoint(0, -4));
        QCoreApplication::processEvents();
        ASSERT_FALSE(window->closing) << "moves of up to 4 pixels are jitter (" << input.why << " next)";
        // Qt Test runs the loop after the input: the queued teardown runs there.
        input.send(native, centre);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !IsWindowObject(window); }, 5000)) << input.why << " ends the saver";
        EXPECT_FALSE(native->isVisible()) << "closed with the saver window";
    }
    window = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The saver reads its profile: from a folder of this run's own.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
