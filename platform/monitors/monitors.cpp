// One scene per monitor, on X11: the parent that supervises one saver process per monitor. The
// parent holds the display check's xcb connection and never starts Qt; each monitor's scene is a
// process of its own, forked before any toolkit or thread exists, so that the simulation keeps
// its one universe per process.
//   ReportedMonitors: RandR 1.5's active monitors, the primary first, clipped to the root.
//   RunMonitorParent, full screen: the windows and the input are the parent's
//     (monitor_windows.cpp); the child draws in its monitor's window as in a preview, and any
//     input the windows hear ends everything.
//   Background: no window and no input of the parent's; each child draws in a desktop-type
//     window of its own over its monitor.
//   Both: SIGTERM or SIGINT ends every child (SIGTERM, then SIGKILL after two seconds) and
//     exits 0. A child that ends by itself ends the others: one killed by a signal, or one
//     that ended with status 0 unasked (a signal sent to it alone), is told in one line, "the
//     scene of monitor N was ended by SIGNAME" or "... ended with status 0", and the parent
//     exits 3; one that failed (its status, which is the parent's) has said why, else the
//     parent says "... ended with status S". Under the background a killed child's window goes
//     with its connection, so the desktop shows again there with nothing to clean. A
//     RandR change (a monitor added, removed or moved) starts every scene again on the new
//     layout, a quarter of a second after the last change; the list is also read every two
//     seconds, since monitors set by hand (xrandr --setmonitor) send no event. Children die with the parent even
//     when it is killed (PR_SET_PDEATHSIG, and in full screen their windows go with ours). A
//     display that goes away: the children say so; the parent only when none did. Exit 2.
//     The children's standard error passes through the parent, each different line once: the
//     same failure on every monitor (a display gone, a pixel format refused) is one line.
//   The parent runs on the one loop (display/loop.h): its connection, the children's pipe, the
//     signals and the children's ends as calls on it, the grab's retries and the layout's
//     reading as its timer.
// Left out: monitors of other X screens than the default one.
#include "monitors.h"

#include "monitor_windows.h"

#include "../core/backend.h"
#include "../display/display.h"
#include "../display/loop.h"
#include "../display/supervisor.h"
#include "../host/saver_host.h"
#include "../win.h"

#include <xcb/xcb.h>
#ifdef COSMORIA_HAVE_XCB_RANDR
#include <xcb/randr.h>
#endif

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace display {
namespace {

using x11::RootArea;

constexpr int RelayoutDelayMs = 250;
constexpr int LayoutPollMs = 2000;

class Parent {
public:
    Parent(xcb_connection_t* c, MonitorCover cover, const std::function<int(const ChildPlace&)>& run, std::string name)
        : c_(c), screen_(DefaultX11Screen(c)), cover_(cover), run_(run), name_(std::move(name)) {}

    int Run() {
        if (screen_ == nullptr) return Say("the X display " + name_ + " has no screen");
        // A monitor's scene that ends by itself ends them all.
        if (!supervisor_.Begin([this](size_t index, int status) { return supervisor_.Tell(index, status); }))
            return Finish(2);
        WatchLayout();
        if (cover_ == MonitorCover::FullScreen) windows_.emplace(c_, screen_, display::MonotonicClock());
        layout_ = Layout();
        if (!Start()) return Finish(2);
        relayoutAt_ = loop_.NowMs() + LayoutPollMs;
        loop_.Watch(xcb_get_file_descriptor(c_), [this] { Dispatch(xcb_poll_for_event); });
        loop_.BeforeWait([this] {
            Dispatch(xcb_poll_for_queued_event);
            xcb_flush(c_);
            WakeWhenDue();
        });
        const int code = loop_.Run();
        loop_.Unwatch(xcb_get_file_descriptor(c_));
        loop_.BeforeWait(nullptr);
        loop_.Stop(wake_);
        return lost_ ? DisplayLost() : Finish(code);
    }

private:
    // The connection's events: input that ends the saver, RandR's notes.
    void Dispatch(xcb_generic_event_t* (*next)(xcb_connection_t*)) {
        while (xcb_generic_event_t* event = next(c_)) {
            const int code = Handle(event);
            std::free(event);
            if (code >= 0) return loop_.Quit(code);
        }
        if (xcb_connection_has_error(c_)) {
            lost_ = true;
            loop_.Quit(2);
        }
    }

    // The loop's one timer, at the earliest of the grab's retry and the layout's reading.
    void WakeWhenDue() {
        long long next = relayoutAt_;
        if (windows_ && windows_->GrabDueMs() != 0) next = std::min(next, windows_->GrabDueMs());
        const int64_t delay = std::max<int64_t>(0, next - loop_.NowMs());
        if (!loop_.Restart(wake_, delay)) wake_ = loop_.Start(delay, LayoutPollMs, [this] { Due(); });
    }

    void Due() {
        const int64_t now = loop_.NowMs();
        if (windows_) windows_->GrabIfDue(now);
        if (now < relayoutAt_) return;
        relayoutAt_ = now + LayoutPollMs;
        std::vector<MonitorRect> layout = Layout();
        if (layout == layout_) return;
        supervisor_.PassOn();
        Stop();
        layout_ = layout;
        if (!Start()) loop_.Quit(2);
    }

    int Say(const std::string& line) {
        std::fprintf(stderr, "cosmoria: %s\n", line.c_str());
        return 2;
    }

    std::vector<MonitorRect> Layout() {
        std::vector<MonitorRect> monitors = ReportedMonitors(c_);
        if (monitors.empty()) monitors.push_back(RootArea(c_, screen_->root));
        return monitors;
    }

    void WatchLayout() {
#ifdef COSMORIA_HAVE_XCB_RANDR
        const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c_, &xcb_randr_id);
        if (randr == nullptr || !randr->present) return;
        randrEvent_ = randr->first_event;
        xcb_randr_select_input(c_, screen_->root,
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
#endif
    }

    // Every monitor's window (full screen) and scene, seeded anew. False when a scene cannot be
    // started.
    bool Start() {
        const DWORD base = GetCalendarTime();
        for (size_t i = 0; i < layout_.size(); ++i) {
            const ChildPlace place{i, layout_[i], windows_ ? windows_->Add(layout_[i]) : 0};
            xcb_flush(c_);
            // The parent's socket is closed, never shut down: xcb_disconnect would cut the
            // parent's connection too.
            if (!supervisor_.Start(i, base, [this] { close(xcb_get_file_descriptor(c_)); },
                                   [this, place] { return run_(place); }))
                return false;
        }
        return true;
    }

    // Takes the windows down first, so that the screen answers at once, then the scenes.
    void Stop() {
        if (windows_) windows_->TakeDown();
        xcb_flush(c_);
        supervisor_.StopAll();
    }

    int Finish(int code) {
        // What the scenes said while they ran goes on; what they say once told to stop is the
        // teardown's echo and is dropped.
        supervisor_.PassOnTheRest();
        Stop();
        windows_.reset();
        xcb_flush(c_);
        return code;
    }

    // The scenes lose the display too and each says so; the parent speaks only for itself.
    int DisplayLost() {
        const bool told = supervisor_.AwaitAll(3000, 2);
        if (windows_) windows_->Forget();
        supervisor_.PassOn();
        // A scene that said anything has told of the loss already (its status may not show it).
        if (!told && !supervisor_.SaidAnything()) Say("lost the connection to the X display " + name_);
        return Finish(2);
    }

    // A status to end with, or -1.
    int Handle(xcb_generic_event_t* event) {
        const uint8_t type = event->response_type & 0x7F;
        if (randrEvent_ != 0 && (type == randrEvent_ + 0 || type == randrEvent_ + 1)) {
            // Screen change and its per-output notes: wait for the burst to settle.
            relayoutAt_ = loop_.NowMs() + RelayoutDelayMs;
            return -1;
        }
        return windows_ && windows_->Ends(event) ? 0 : -1;
    }

    xcb_connection_t* c_;
    xcb_screen_t* screen_;
    MonitorCover cover_;
    const std::function<int(const ChildPlace&)>& run_;
    std::string name_;
    display::Loop loop_;
    display::Supervisor supervisor_{loop_, "monitor"};
    display::Loop::TimerId wake_ = 0;
    bool lost_ = false;  // the connection broke
    uint8_t randrEvent_ = 0;
    std::optional<x11::MonitorWindows> windows_;  // full screen
    std::vector<MonitorRect> layout_;
    long long relayoutAt_ = 0;
};

}  // namespace

int RunMonitorParent(DisplayFound& found, MonitorCover cover, const std::function<int(const ChildPlace&)>& runChild) {
    Parent parent(found.connection.get(), cover, runChild, found.x11Name);
    return parent.Run();
}

}  // namespace display
