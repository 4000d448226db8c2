// The screen modes: full screen, the desktop background and preview.
//   Full screen and the background cover every monitor that RandR reports, each with a scene
//     of its own in a process of its own under a parent that owns the monitors
//     (x11/monitors.cpp); full screen with one monitor, and either with --span, is one
//     process and one scene over all monitors.
//   On X11 the background draws in desktop-type windows below all others, takes no input and
//     runs until SIGTERM or SIGINT.
//   In a Wayland session ($WAYLAND_DISPLAY names a socket, and Qt is not pinned by hand to
//     another platform) both go to the native Wayland output, a scene per output
//     (platform/wayland/), even when Xwayland offers an X display: its root window is hidden
//     beneath the compositor's outputs. --span there is one line: a surface covers one output.
//   Before Qt starts, the display is checked (Qt aborts the process when it finds none): an X
//     display that answers, for the preview also the parent window's existence; else Wayland
//     for full screen. A missing display or window: one line on stderr, exit 2, no window.
//   Qt runs under a DisplayGuard: a display that goes away or resets, while Qt starts or
//     later, is one line on stderr and exit 2, never an abort or a crash.
//   Then: the native window is prepared (its client size is the saver window's), the saver
//     window created (WM_CREATE; a refusal exits 1 after its message box), the native window
//     shown, and the loop run until the teardown ends it with 0. SIGTERM and SIGINT close the
//     saver the same way; before the loop can hear them they end the process at once with 0.
//     Nothing is printed on stdout.
//   A preview whose parent takes another size gets a new saver window, and so a new encounter,
//     at that size, once the parent has kept it for ResizeSettleMs.
//   A window given to draw in (a preview, a daemon's window) seeds its encounter as the
//     monitors' parent seeds the scene of the monitor holding the window's centre, so that savers
//     a daemon starts together on several monitors differ; monitor 0 keeps the plain seed.
//   No session bus is started: without DBUS_SESSION_BUS_ADDRESS, the toolkit would autolaunch
//     one for the display that outlives the saver (a session started with startx has none).
#include "../display/display.h"
#include "../qtwindow/qt_output.h"
#include "../x11/display_check.h"
#include "../x11/display_guard.h"
#include "../monitors/monitors.h"
#include "../x11/outputs.h"
#include "../x11/window_monitor.h"

#include "modes.h"
#include "../backend.h"
#include "../host/saver_host.h"

#include <QApplication>
#include <QTimer>

#ifdef COSMORIA_HAVE_XCB
#include <xcb/xcb.h>
#endif
#ifdef COSMORIA_HAVE_WAYLAND
#include "../wayland/wayland.h"
#endif

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Long enough to let an interactive resize finish before the encounter starts again.
constexpr int ResizeSettleMs = 150;

// An address of no transport: a connection attempt fails at once, and nothing is launched.
void StartNoSessionBus() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus == nullptr || *bus == '\0') setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

enum class Where { X11, Qt };

// Where one process's scene goes.
struct Placement {
    enum Kind {
        FullScreen,  // its own window over every monitor
        Preview,     // inside a window of another client
        InMonitor,   // inside the full-screen parent's window for one monitor
        OnRoot,      // the desktop background, over one monitor (or the whole root)
    } kind = FullScreen;
    uint64_t windowId = 0;         // Preview, InMonitor
    std::string windowText;        // Preview: the id as it was given, for messages
    display::MonitorRect monitor;  // OnRoot; empty: the whole root
    int scale = 1;                 // each pixel of the scene as scale x scale of the screen's
    bool scaleGiven = false;       // by --scale, not by the desktop
    bool ofParent = false;         // one monitor's scene under the monitors' parent
};

#ifdef COSMORIA_HAVE_XCB
// The scale given, or else the one the X11 desktop asks for.
int X11Scale(int given, const DisplayFound& found) {
    if (given > 0) return given;
    return found.connection != nullptr ? display::DesktopScale(found.connection.get()) : 1;
}
#endif

// The Qt window draws the screen's own pixels.
bool DeviceScaleOnly(int scale) {
    if (scale <= 1) return true;
    std::fprintf(stderr, "cosmoria: --scale %d needs X11, the Wayland output or --render; here each star is one pixel of the screen\n",
                 scale);
    return false;
}

bool NeedsWindow(const Placement& p) { return p.kind == Placement::Preview || p.kind == Placement::InMonitor; }

int RunSaverOn(const Placement& placement, const DisplayFound& found) {
    const bool preview = placement.kind == Placement::Preview;
    const bool embedded = NeedsWindow(placement);
    const uint64_t windowId = placement.windowId;
    // A monitor's scene says what the others say when the display goes, whether it was still
    // starting or not: the parent passes each different line once, so the loss is one line.
    const std::string lostWhileStarting =
        placement.ofParent ? "lost the connection to the X display " + found.x11Name
                           : std::string(preview ? "" : "no display: ") + "the X display " + found.x11Name +
                                 " went away while the " + (preview ? "preview" : "saver") + " was starting";
    DisplayGuard guard(found, lostWhileStarting, preview ? "cannot start the preview" : "cannot start the saver");
    Where where = found.place == DisplayPlace::X11 ? Where::X11 : Where::Qt;
    std::string error;
    // Qt sees only the program name: the saver's own arguments are no Qt options.
    static int qtArgc = 1;
    static char programName[] = "cosmoria";
    static char* qtArgv[] = {programName, nullptr};
    QApplication app(qtArgc, qtArgv);
    guard.Started();
    QApplication::setQuitOnLastWindowClosed(false);
    if (where == Where::X11 && QGuiApplication::platformName() != QLatin1String("xcb")) {
        if (placement.kind != Placement::FullScreen) {
            std::fprintf(stderr, "cosmoria: the %s needs an X11 display\n",
                         placement.kind == Placement::OnRoot ? "desktop background" : "preview");
            return 2;
        }
        where = Where::Qt;
    }

    // Only the full-screen window ends on input; the monitors' parent hears it for its children.
    SetSaverMode(placement.kind == Placement::FullScreen ? SaverMode::FullScreen : SaverMode::Preview);
    display::DisplayBackend backend;
    InstallBackend(&backend);
    struct Uninstall {
        ~Uninstall() { InstallBackend(nullptr); }
    } uninstall;

    HWND window = nullptr;
    bool signalled = false;
    display::TerminationWatch watch([&] {
        signalled = true;
        if (IsWindowObject(window) && window->created)
            HostBeginClose(window);
        else
            QCoreApplication::exit(0);  // also ends a creation message box's own loop
    });

    std::unique_ptr<display::Output> output;
#ifdef COSMORIA_HAVE_XCB
    if (where == Where::X11) {
        if (embedded)
            output = x11::PreparePreview(static_cast<uint32_t>(windowId), placement.scale, error);
        else if (placement.kind == Placement::OnRoot)
            output = x11::PrepareBackground(placement.monitor, placement.scale, error);
        else
            output = x11::PrepareFullScreen(placement.scale, error);
    }
#endif
    if (where == Where::Qt) {
        if (placement.scaleGiven && !DeviceScaleOnly(placement.scale)) return 2;
        output = display::PrepareQtFullScreen(error);
    }
    if (output == nullptr) {
        EndIfDisplayGone();
        std::fprintf(stderr, "cosmoria: %s\n", error.c_str());
        return 2;
    }

    CreateFailure why = CreateFailure::None;
    window = HostCreateSaverWindow(output->ClientWidth(), output->ClientHeight(), &why);
    if (window == nullptr) {
        if (signalled) return 0;
        EndIfDisplayGone();
        if (why == CreateFailure::NoMemory) {
            const int w = std::min(output->ClientWidth(), Surface::MaxSide);
            const int h = std::min(output->ClientHeight(), Surface::MaxSide);
            std::fprintf(stderr, "cosmoria: not enough memory for a saver window of %dx%d pixels (%llu MiB)\n", w, h,
                         static_cast<unsigned long long>(4ull * static_cast<unsigned>(w) * static_cast<unsigned>(h) >> 20));
        } else {
            std::fprintf(stderr, "cosmoria: the saver window could not be created\n");
        }
        return 1;
    }
    if (signalled || !output->Show(window, error)) {
        // Asked to end, or the preview's parent went away, while the window was being made;
        // unless the parent went with the whole display.
        if (!signalled) EndIfDisplayGone();
        HostDestroySaverWindow(window);
        output->Close();
        return 0;
    }
    backend.SetOutput(output.get());
    // A new window at the new size: a new encounter, as the monitors get on a new layout.
    int code = 0;
    QTimer resize;
    resize.setSingleShot(true);
    resize.setInterval(ResizeSettleMs);
    resize.callOnTimeout([&] {
        if (!IsWindowObject(window) || window->closing) return;
        HostDestroySaverWindow(window);
        window = HostCreateSaverWindow(output->ClientWidth(), output->ClientHeight());
        if (window == nullptr) {
            std::fprintf(stderr, "cosmoria: the saver window could not be made again at %dx%d\n",
                         output->ClientWidth(), output->ClientHeight());
            QCoreApplication::exit(1);
            return;
        }
        output->Adopt(window);
    });
    output->OnResized([&resize] { resize.start(); });
    code = QApplication::exec();
    output->OnResized(nullptr);
    if (IsWindowObject(window)) HostDestroySaverWindow(window);
    output->Close();
    backend.SetOutput(nullptr);
    return code;
}

// A server that dies while we write to it (before Qt and its guard, in the monitors' parent, or
// any time after) is a failed write: the connection is marked broken and that is told in one
// line, never a death by SIGPIPE (seen: the server killed 5 ms into --root, exit 141).
void IgnoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

// The display checked (before Qt, which aborts without one), then the scene placed.
int RunSaver(const Placement& placement) {
    display::EndOnTermination();
    IgnoreBrokenPipes();
    StartNoSessionBus();
    const bool preview = placement.kind == Placement::Preview;
    const DisplayFound found = FindDisplay(NeedsWindow(placement) ? placement.windowId : 0, placement.windowText);
    if (!found.ok) {
        std::fprintf(stderr, "cosmoria: %s%s\n", found.none && !preview ? "no display: " : "", found.problem.c_str());
        return 2;
    }
#ifdef COSMORIA_HAVE_XCB
    Placement placed = placement;
    if (found.place == DisplayPlace::X11) placed.scale = X11Scale(placement.scaleGiven ? placement.scale : 0, found);
    // A monitor's child of our own parent is seeded by it already.
    if (preview && found.place == DisplayPlace::X11 && found.connection != nullptr) {
        const size_t monitor = display::MonitorOfWindow(found.connection.get(), static_cast<uint32_t>(placement.windowId));
        if (monitor > 0) PinCalendarTime(display::MonitorSeed(GetCalendarTime(), monitor));
    }
    return RunSaverOn(placed, found);
#else
    return RunSaverOn(placement, found);
#endif
}

// The whole screen: a scene per monitor under the monitors' parent, or one over them all.
// A Wayland session whose compositor gets the scenes itself, rather than through Qt or Xwayland.
bool WaylandSession() {
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    if (chosen != nullptr && *chosen != '\0' && std::string(chosen).rfind("wayland", 0) != 0) return false;
    const char* name = std::getenv("WAYLAND_DISPLAY");
#ifdef COSMORIA_HAVE_WAYLAND
    return name != nullptr && *name != '\0' && wayland::SocketPresent();
#else
    return name != nullptr && *name != '\0';
#endif
}

int RunOnWayland(bool background, bool span, int scale) {
    if (span) {
        std::fprintf(stderr, "cosmoria: --span needs an X11 display (on Wayland a surface covers one output)\n");
        return 2;
    }
#ifdef COSMORIA_HAVE_WAYLAND
    return wayland::RunOutputs(background ? wayland::Cover::Background : wayland::Cover::FullScreen, scale);
#else
    (void)background;
    (void)scale;
    std::fprintf(stderr, "cosmoria: this build has no Wayland output (it was built without libwayland-client)\n");
    return 2;
#endif
}


int RunCovering(bool background, bool span, int scale) {
    display::EndOnTermination();
    IgnoreBrokenPipes();
    StartNoSessionBus();
    if (WaylandSession()) return RunOnWayland(background, span, scale);
    DisplayFound found = FindDisplay(0);
    if (!found.ok) {
        std::fprintf(stderr, "cosmoria: %s%s\n", found.none ? "no display: " : "", found.problem.c_str());
        return 2;
    }
    if (found.place == DisplayPlace::Wayland) return RunOnWayland(background, span, scale);
    if (found.place != DisplayPlace::X11 && !DeviceScaleOnly(scale)) return 2;
    if (background && found.place != DisplayPlace::X11) {
        std::fprintf(stderr, "cosmoria: the desktop background needs an X11 display\n");
        return 2;
    }
#ifdef COSMORIA_HAVE_XCB
    // Read once here, so that every monitor's scene has the same.
    const int x11Scale = found.place == DisplayPlace::X11 ? X11Scale(scale, found) : 1;
    if (found.place == DisplayPlace::X11 && !span) {
        // The background goes through the parent on one monitor too: a monitor added later
        // gets its own scene.
        const size_t monitors = display::ReportedMonitors(found.connection.get()).size();
        if (monitors >= 2 || (background && monitors == 1))
            return display::RunMonitorParent(
                found, background ? display::Cover::Background : display::Cover::FullScreen,
                [background, x11Scale](const display::ChildPlace& place) {
                    Placement p;
                    p.kind = background ? Placement::OnRoot : Placement::InMonitor;
                    p.windowId = place.window;
                    p.monitor = place.monitor;
                    p.scale = x11Scale;
                    p.scaleGiven = true;
                    p.ofParent = true;
                    return RunSaver(p);
                });
    }
#endif
    Placement p;
    p.kind = background ? Placement::OnRoot : Placement::FullScreen;
#ifdef COSMORIA_HAVE_XCB
    p.scale = x11Scale;
#else
    p.scale = std::max(scale, 1);
#endif
    p.scaleGiven = scale > 0;
    return RunSaverOn(p, found);
}

}  // namespace

int RunFullScreen(bool span, int scale) { return RunCovering(false, span, scale); }

int RunBackground(bool span, int scale) { return RunCovering(true, span, scale); }

int RunPreview(int, char**, uint64_t windowId, const std::string& typed, int scale) {
    Placement p;
    p.scale = std::max(scale, 1);
    p.scaleGiven = scale > 0;
    p.kind = Placement::Preview;
    p.windowId = windowId;
    p.windowText = typed;
    return RunSaver(p);
}
