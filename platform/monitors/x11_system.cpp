// The X11 display system (x11_system.h).
//   Probe: x11/x11_check.h, for the preview with its window: a missing window, or no X display
//     for a preview, is the whole line; no display otherwise is a fragment of the one no system
//     served ("cannot open the X display :1").
//   Full screen and the background cover every monitor that RandR reports, each with a scene of
//     its own in a process of its own under the monitors' parent (monitors.cpp); the background
//     goes through the parent on one monitor too, so that a monitor added later gets its own
//     scene. Full screen with one monitor, and either with --span, is one process and one scene
//     over all monitors.
//   The background draws in desktop-type windows below all others, takes no input and runs until
//     SIGTERM or SIGINT. On Xwayland (x11/xwayland.h) it is one line and exit 2: the root lies
//     hidden beneath the compositor's outputs, and its window manager tiles such windows.
//   No toolkit is loaded: the output draws on the check's own connection, and the loop waits on
//     that connection, the timers and the signals. A display that goes away, while starting or
//     later, is one line on stderr and exit 2.
//   The scale is the one given, else Xft.dpi's (display/desktop_scale.h), read once by the
//     parent, so that every monitor's scene has the same.
//   The first scene starts over what the screen showed where the saver's window opens, read
//     before that window is mapped (x11/snapshot.h): the whole screen, a monitor's part of it
//     (read by that monitor's scene, before the parent maps its windows), or the given window.
//     It shows unless the program blacks its window first (Clear Screen on). Not in the desktop
//     background, whose windows lie under the desktop's own.
//   A window given to draw in (a preview, a daemon's window) seeds its encounter as the
//     monitors' parent seeds the scene of the monitor holding the window's centre, so that savers
//     a daemon starts together on several monitors differ; monitor 0 keeps the plain seed.
#include "x11_system.h"

#include "monitors.h"

#include "../display/display.h"
#include "../display/run_scene.h"
#include "../x11/outputs.h"
#include "../x11/window_monitor.h"
#include "../x11/x11_check.h"
#include "../x11/xwayland.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Where one process's scene goes.
struct Placement {
    enum Kind {
        FullScreen,  // its own window over every monitor
        Preview,     // inside a window of another client
        InMonitor,   // inside the full-screen parent's window for one monitor
        OnRoot,      // the desktop background, over one monitor (or the whole root)
    } kind = FullScreen;
    uint64_t windowId = 0;         // Preview, InMonitor
    display::MonitorRect monitor;  // OnRoot (empty: the whole root), InMonitor
    int scale = 1;                 // each pixel of the scene as scale x scale of the screen's
    bool ofParent = false;         // one monitor's scene under the monitors' parent
};

// The scale given, or else the one the X11 desktop asks for.
int X11Scale(int given, const DisplayFound& found) {
    if (given > 0) return given;
    return found.connection != nullptr ? display::DesktopScale(found.connection.get()) : 1;
}

bool NeedsWindow(const Placement& p) { return p.kind == Placement::Preview || p.kind == Placement::InMonitor; }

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

// One scene on X11, on the display check's own connection and the one loop.
int RunScene(const Placement& placement, const DisplayFound& found) {
    const bool preview = placement.kind == Placement::Preview;
    xcb_connection_t* c = found.connection.get();
    // A monitor's scene says what the others say when the display goes, whether it was still
    // starting or not: the parent passes each different line once, so the loss is one line.
    LostDisplay lost(c,
                     placement.ofParent ? "lost the connection to the X display " + found.x11Name
                                        : std::string(preview ? "" : "no display: ") + "the X display " + found.x11Name +
                                              " went away while the " + (preview ? "preview" : "saver") + " was starting",
                     found.x11Name);
    x11::WindowOutput* output = nullptr;
    display::SceneSetup setup;
    // Only the full-screen window ends on input; the monitors' parent hears it for its children.
    setup.mode = placement.kind == Placement::FullScreen ? SaverMode::FullScreen : SaverMode::Preview;
    setup.prepare = [&](display::Loop& loop, std::string& error) {
        std::unique_ptr<x11::WindowOutput> prepared;
        if (NeedsWindow(placement))
            prepared = x11::PreparePreview(loop, c, static_cast<uint32_t>(placement.windowId), placement.scale, error,
                                           x11::PictureFrom{placement.kind == Placement::InMonitor, placement.monitor});
        else if (placement.kind == Placement::OnRoot)
            prepared = x11::PrepareBackground(loop, c, placement.monitor, placement.scale, error);
        else
            prepared = x11::PrepareFullScreen(loop, c, placement.scale, error);
        output = prepared.get();
        return std::unique_ptr<display::Output>(std::move(prepared));
    };
    setup.lost = [&] { return lost.Told(); };
    // The connection's events go to the output; what xcb took in while waiting for a reply is
    // in its queue, not on the socket, so the queue is emptied before every wait.
    // The loop ends with the first Quit's code: nothing is dispatched after a teardown's.
    setup.attach = [&](display::Loop& loop) {
        auto dispatch = [&loop, &lost, &output, c](xcb_generic_event_t* (*next)(xcb_connection_t*)) {
            while (xcb_generic_event_t* event = next(c)) {
                output->Handle(event);
                std::free(event);
            }
            if (lost.Told()) loop.Quit(2);
        };
        loop.Watch(xcb_get_file_descriptor(c), [dispatch] { dispatch(xcb_poll_for_event); });
        loop.BeforeWait([dispatch, c] {
            dispatch(xcb_poll_for_queued_event);
            xcb_flush(c);
        });
    };
    setup.started = [&] { lost.Started(); };
    return display::RunScene(setup);
}

// One monitor's scene, in the child the monitors' parent forked: the display checked anew on a
// connection of its own (QT_QPA_PLATFORM is xcb by now: no other system can serve).
int RunChild(const Placement& placement) {
    display::EndOnTermination();
    std::signal(SIGPIPE, SIG_IGN);
    const bool inWindow = NeedsWindow(placement);
    const DisplayFound found = x11::CheckDisplay(inWindow ? placement.windowId : 0);
    if (!found.ok) {
        std::fprintf(stderr, "cosmoria: %s%s%s\n", found.none ? "no display: " : "",
                     found.none && inWindow ? "the preview needs an X11 display: " : "", found.problem.c_str());
        return 2;
    }
    return RunScene(placement, found);
}

class Session final : public display::DisplaySession {
public:
    explicit Session(DisplayFound found) : found_(std::move(found)) {}

    int Run(const display::Asked& asked) override {
        if (asked.mode == display::Asked::Preview) {
            Placement p;
            p.kind = Placement::Preview;
            p.windowId = asked.windowId;
            p.scale = X11Scale(asked.scale, found_);
            // A monitor's child of our own parent is seeded by it already.
            if (found_.connection != nullptr) {
                const size_t monitor =
                    display::MonitorOfWindow(found_.connection.get(), static_cast<uint32_t>(asked.windowId));
                if (monitor > 0) PinCalendarTime(display::MonitorSeed(GetCalendarTime(), monitor));
            }
            return RunScene(p, found_);
        }
        const bool background = asked.mode == display::Asked::Background;
        if (background && x11::IsXwayland(found_.connection.get())) {
            std::fprintf(stderr, "cosmoria: --root on Xwayland (the X display %s of a Wayland session) is never seen: "
                                 "for the desktop background use the Wayland session's, with WAYLAND_DISPLAY set "
                                 "or --display-system wayland\n",
                         found_.x11Name.c_str());
            return 2;
        }
        // Read once here, so that every monitor's scene has the same.
        const int x11Scale = X11Scale(asked.scale, found_);
        if (!asked.span) {
            // The background goes through the parent on one monitor too: a monitor added later
            // gets its own scene.
            const size_t monitors = display::ReportedMonitors(found_.connection.get()).size();
            if (monitors >= 2 || (background && monitors == 1))
                return display::RunMonitorParent(
                    found_, background ? display::MonitorCover::Background : display::MonitorCover::FullScreen,
                    [background, x11Scale](const display::ChildPlace& place) {
                        Placement p;
                        p.kind = background ? Placement::OnRoot : Placement::InMonitor;
                        p.windowId = place.window;
                        p.monitor = place.monitor;
                        p.scale = x11Scale;
                        p.ofParent = true;
                        return RunChild(p);
                    });
        }
        Placement p;
        p.kind = background ? Placement::OnRoot : Placement::FullScreen;
        p.scale = x11Scale;
        return RunScene(p, found_);
    }

    // The display's host and number: ":0", ":0.0" and "unix:0" are one display, its screens
    // one session.
    std::string Place() const override {
        char* host = nullptr;
        int number = 0, screen = 0;
        if (xcb_parse_display(found_.x11Name.c_str(), &host, &number, &screen) == 0) return "x11:" + found_.x11Name;
        std::string h = host != nullptr ? host : "";
        std::free(host);
        if (h == "unix") h.clear();
        return "x11:" + h + ":" + std::to_string(number);
    }

private:
    DisplayFound found_;
};

display::Probe Probe(const display::Asked& asked) {
    const bool preview = asked.mode == display::Asked::Preview;
    DisplayFound found = x11::CheckDisplay(preview ? asked.windowId : 0, asked.windowText);
    display::Probe probe;
    if (found.ok) {
        probe.session = std::make_unique<Session>(std::move(found));
    } else if (preview) {
        // Only X11 shows a preview: its line is the whole answer.
        probe.why = (found.none ? "the preview needs an X11 display: " : "") + found.problem;
        probe.final = true;
    } else {
        probe.why = found.problem;
    }
    return probe;
}

}  // namespace

namespace x11 {

const display::DisplaySystem System{"x11", "x11", nullptr, Probe};

}  // namespace x11
