// The screen modes: full screen, the desktop background and preview.
//   Full screen and the background cover every monitor that RandR reports, each with a scene
//     of its own in a process of its own under a parent that owns the monitors
//     (monitors/monitors.cpp); full screen with one monitor, and either with --span, is one
//     process and one scene over all monitors.
//   On X11 the background draws in desktop-type windows below all others, takes no input and
//     runs until SIGTERM or SIGINT.
//   In a Wayland session ($WAYLAND_DISPLAY names a socket, and Qt is not pinned by hand to
//     another platform) both go to the native Wayland output, a scene per output
//     (platform/wayland/), even when Xwayland offers an X display: its root window is hidden
//     beneath the compositor's outputs. --span there is one line: a surface covers one output.
//   First the display is checked: an X display that answers, for the preview also the parent
//     window's existence; else Wayland for full screen; else a platform chosen by hand in
//     QT_QPA_PLATFORM, which only Qt's window can serve (host/toolkit.h: the toolkit program).
//     A missing display or window: one line on stderr, exit 2, no window.
//   On X11 no toolkit is loaded: the output draws on the check's own connection, and the mode's
//     own loop (display/loop.h) waits on that connection, the timers and the signals. A display
//     that goes away, while starting or later, is one line on stderr and exit 2.
//   Then: the native window is prepared (its client size is the saver window's), the saver
//     window created (WM_CREATE; a refusal exits 1 after its message box, which the toolkit
//     program shows), the native window shown, and the loop run until the teardown ends it with
//     0. SIGTERM and SIGINT close the saver the same way; before the loop can hear them they end
//     the process at once with 0 (and where the loop cannot hear them at all, that is one line
//     and exit 2 before anything is shown). Nothing is printed on stdout.
//   A preview whose parent takes another size gets a new saver window, and so a new encounter,
//     at that size, once the parent has kept it for ResizeSettleMs.
//   The first scene starts over what the screen showed where the saver's window opens, read
//     before that window is mapped (x11/snapshot.h): the whole screen, a monitor's part of it
//     (read by that monitor's scene, before the parent maps its windows), or the given window.
//     It shows unless the program blacks its window first (Clear Screen on). Not in the desktop
//     background, whose windows lie under the desktop's own, nor on Wayland, whose clients may
//     not read the screen: there the first scene starts on black.
//   A window given to draw in (a preview, a daemon's window) seeds its encounter as the
//     monitors' parent seeds the scene of the monitor holding the window's centre, so that savers
//     a daemon starts together on several monitors differ; monitor 0 keeps the plain seed.
//   No session bus is started: without DBUS_SESSION_BUS_ADDRESS, the toolkit (a message box,
//     Qt's window) would autolaunch one for the display that outlives the saver (a session
//     started with startx has none).
#include "../display/display.h"
#include "../display/loop.h"
#include "../x11/display_check.h"
#include "../monitors/monitors.h"
#include "../x11/outputs.h"
#include "../x11/window_monitor.h"

#include "modes.h"
#include "../backend.h"
#include "../host/saver_host.h"
#include "../host/toolkit_calls.h"

#ifdef COSMORIA_HAVE_XCB
#include <xcb/xcb.h>
#endif
#ifdef COSMORIA_HAVE_WAYLAND
#include "../wayland/wayland.h"
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Long enough to let an interactive resize finish before the encounter starts again.
constexpr int ResizeSettleMs = 150;

// An address of no transport: a connection attempt fails at once, and nothing is launched.
void StartNoSessionBus() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus == nullptr || *bus == '\0') setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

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
    display::MonitorRect monitor;  // OnRoot (empty: the whole root), InMonitor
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

#ifdef COSMORIA_HAVE_XCB
// Until the loop runs, a display that goes away is told as one gone while starting.
class LostDisplay {
public:
    LostDisplay(xcb_connection_t* c, std::string whileStarting, std::string name)
        : c_(c), whileStarting_(std::move(whileStarting)), name_(std::move(name)) {}
    void Started() { started_ = true; }
    // When the connection broke: its one line, and true.
    bool Told() const {
        if (xcb_connection_has_error(c_) == 0) return false;
        std::fprintf(stderr, "cosmoria: %s\n",
                     started_ ? ("lost the connection to the X display " + name_).c_str() : whileStarting_.c_str());
        return true;
    }

private:
    xcb_connection_t* c_;
    std::string whileStarting_, name_;
    bool started_ = false;
};

bool StopBox() { return display::TerminationAsked(); }

// One scene on X11, on the display check's own connection and the mode's own loop: no toolkit.
int RunSaverOn(const Placement& placement, const DisplayFound& found) {
    const bool preview = placement.kind == Placement::Preview;
    const bool embedded = NeedsWindow(placement);
    xcb_connection_t* c = found.connection.get();
    // A monitor's scene says what the others say when the display goes, whether it was still
    // starting or not: the parent passes each different line once, so the loss is one line.
    LostDisplay lost(c,
                     placement.ofParent ? "lost the connection to the X display " + found.x11Name
                                        : std::string(preview ? "" : "no display: ") + "the X display " + found.x11Name +
                                              " went away while the " + (preview ? "preview" : "saver") + " was starting",
                     found.x11Name);
    // Only the full-screen window ends on input; the monitors' parent hears it for its children.
    SetSaverMode(placement.kind == Placement::FullScreen ? SaverMode::FullScreen : SaverMode::Preview);
    display::Loop loop;
    display::LoopBackend backend(
        loop, [](const char* text, const char* caption) { return ShowMessageBoxByToolkit(text, caption, StopBox); });
    InstallBackend(&backend);
    struct Uninstall {
        ~Uninstall() { InstallBackend(nullptr); }
    } uninstall;

    HWND window = nullptr;
    const bool heard = loop.CatchTermination([&] {
        if (IsWindowObject(window) && window->created)
            HostBeginClose(window);
        else
            loop.Quit(0);
    });
    if (!heard) {
        std::fprintf(stderr, "cosmoria: cannot watch for signals: %s\n", std::strerror(errno));
        return 2;
    }

    std::string error;
    std::unique_ptr<x11::WindowOutput> output;
    if (embedded)
        output = x11::PreparePreview(loop, c, static_cast<uint32_t>(placement.windowId), placement.scale, error,
                                     x11::PictureFrom{placement.kind == Placement::InMonitor, placement.monitor});
    else if (placement.kind == Placement::OnRoot)
        output = x11::PrepareBackground(loop, c, placement.monitor, placement.scale, error);
    else
        output = x11::PrepareFullScreen(loop, c, placement.scale, error);
    if (output == nullptr) {
        if (lost.Told()) return 2;
        std::fprintf(stderr, "cosmoria: %s\n", error.c_str());
        return 2;
    }

    CreateFailure why = CreateFailure::None;
    window = HostCreateSaverWindow(output->ClientWidth(), output->ClientHeight(), &why);
    if (window == nullptr) {
        if (display::TerminationAsked()) return 0;
        if (lost.Told()) return 2;
        TellCreationFailure(why, output->ClientWidth(), output->ClientHeight());
        return 1;
    }
    if (display::TerminationAsked() || !output->Show(window, error)) {
        // Asked to end, or the preview's parent went away, while the window was being made;
        // unless the parent went with the whole display.
        const bool gone = !display::TerminationAsked() && lost.Told();
        HostDestroySaverWindow(window);
        output->Close();
        return gone ? 2 : 0;
    }
    backend.SetOutput(output.get());
    // The connection's events go to the output; what xcb took in while waiting for a reply is
    // in its queue, not on the socket, so the queue is emptied before every wait.
    // The loop ends with the first Quit's code: nothing is dispatched after a teardown's.
    auto dispatch = [&](xcb_generic_event_t* (*next)(xcb_connection_t*)) {
        while (xcb_generic_event_t* event = next(c)) {
            output->Handle(event);
            std::free(event);
        }
        if (lost.Told()) loop.Quit(2);
    };
    loop.Watch(xcb_get_file_descriptor(c), [&] { dispatch(xcb_poll_for_event); });
    loop.BeforeWait([&] {
        dispatch(xcb_poll_for_queued_event);
        xcb_flush(c);
    });
    // A new window at the new size: a new encounter, as the monitors get on a new layout.
    display::Loop::TimerId resize = 0;
    output->OnResized([&] {
        loop.Stop(resize);
        resize = loop.Start(ResizeSettleMs, 0, [&] {
            resize = 0;
            if (!IsWindowObject(window) || window->closing) return;
            HostDestroySaverWindow(window);
            window = HostCreateSaverWindow(output->ClientWidth(), output->ClientHeight());
            if (window == nullptr) {
                std::fprintf(stderr, "cosmoria: the saver window could not be made again at %dx%d\n",
                             output->ClientWidth(), output->ClientHeight());
                loop.Quit(1);
                return;
            }
            output->Adopt(window);
        });
    });
    lost.Started();
    const int code = loop.Run();
    output->OnResized(nullptr);
    if (IsWindowObject(window)) HostDestroySaverWindow(window);
    output->Close();
    backend.SetOutput(nullptr);
    return code;
}
#endif

// A server that dies while we write to it (while starting, in the monitors' parent, or any
// time after) is a failed write: the connection is marked broken and that is told in one
// line, never a death by SIGPIPE (seen: the server killed 5 ms into --root, exit 141).
void IgnoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

// The display checked (before any window: a missing one is one line), then the scene placed.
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
    std::fprintf(stderr, "cosmoria: this build has no X11 output\n");
    return 2;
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
    return wayland::RunOutputs(background ? wayland::OutputCover::Background : wayland::OutputCover::FullScreen, scale);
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
                found, background ? display::MonitorCover::Background : display::MonitorCover::FullScreen,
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
    if (found.place == DisplayPlace::X11) {
        Placement p;
        p.kind = background ? Placement::OnRoot : Placement::FullScreen;
        p.scale = x11Scale;
        p.scaleGiven = scale > 0;
        return RunSaverOn(p, found);
    }
#endif
    // A platform chosen by hand in QT_QPA_PLATFORM: Qt's own window.
    return ToolkitFullScreen();
}

}  // namespace

int RunFullScreen(bool span, int scale) { return RunCovering(false, span, scale); }

int RunBackground(bool span, int scale) { return RunCovering(true, span, scale); }

int RunPreview(uint64_t windowId, const std::string& typed, int scale) {
    Placement p;
    p.scale = std::max(scale, 1);
    p.scaleGiven = scale > 0;
    p.kind = Placement::Preview;
    p.windowId = windowId;
    p.windowText = typed;
    return RunSaver(p);
}
