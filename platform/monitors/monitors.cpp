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

#include "../backend.h"
#include "../display/display.h"
#include "../display/loop.h"
#include "../host/saver_host.h"
#include "../win.h"

#include <xcb/xcb.h>
#ifdef COSMORIA_HAVE_XCB_RANDR
#include <xcb/randr.h>
#endif

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace display {
namespace {

using x11::RootArea;

constexpr int ChildGraceMs = 2000;
constexpr int RelayoutDelayMs = 250;
constexpr int LayoutPollMs = 2000;
// The parent's status when a monitor's scene ended without being asked to.
constexpr int SceneEndedStatus = 3;

std::string SignalName(int signal) {
    if (const char* name = sigabbrev_np(signal)) return std::string("SIG") + name;
    return "signal " + std::to_string(signal);
}

class Parent {
public:
    Parent(xcb_connection_t* c, Cover cover, const std::function<int(const ChildPlace&)>& run, std::string name)
        : c_(c), screen_(DefaultX11Screen(c)), cover_(cover), run_(run), name_(std::move(name)) {}

    int Run() {
        if (screen_ == nullptr) return Say("the X display " + name_ + " has no screen");
        const bool heard = loop_.CatchTermination([this] { loop_.Quit(0); }) && loop_.CatchChildren([this] {
            if (const int code = Reap(); code >= 0) loop_.Quit(code);
        });
        if (!heard) return Say(std::string("cannot watch for signals: ") + std::strerror(errno));
        if (pipe2(said_, O_CLOEXEC) != 0) return Finish(Say(std::string("cannot make a pipe: ") + std::strerror(errno)));
        fcntl(said_[0], F_SETFL, O_NONBLOCK);
        WatchLayout();
        if (cover_ == Cover::FullScreen) windows_.emplace(c_, screen_, display::MonotonicClock());
        layout_ = Layout();
        if (!Start()) return Finish(2);
        relayoutAt_ = loop_.NowMs() + LayoutPollMs;
        loop_.Watch(xcb_get_file_descriptor(c_), [this] { Dispatch(xcb_poll_for_event); });
        loop_.Watch(said_[0], [this] { PassOnWhatChildrenSaid(); });
        loop_.BeforeWait([this] {
            Dispatch(xcb_poll_for_queued_event);
            xcb_flush(c_);
            WakeWhenDue();
        });
        const int code = loop_.Run();
        loop_.Unwatch(xcb_get_file_descriptor(c_));
        loop_.Unwatch(said_[0]);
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
        PassOnWhatChildrenSaid();
        Stop();
        DropWhatChildrenSaid();
        layout_ = layout;
        if (!Start()) loop_.Quit(2);
    }

    struct Child {
        pid_t pid = 0;
        xcb_window_t window = 0;  // full screen: ours, the child draws inside
        size_t index = 0;         // its monitor's place in the layout
    };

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

    // Every monitor's window (full screen) and child. False when a child cannot be started.
    bool Start() {
        base_ = GetCalendarTime();
        for (size_t i = 0; i < layout_.size(); ++i) {
            Child child;
            child.index = i;
            if (windows_) child.window = windows_->Add(layout_[i]);
            xcb_flush(c_);
            const pid_t parent = getpid();
            // Held over the fork: the child hears them only once it has its own signal pipe.
            sigset_t held, before;
            sigemptyset(&held);
            for (int signal : {SIGTERM, SIGINT, SIGCHLD}) sigaddset(&held, signal);
            sigprocmask(SIG_BLOCK, &held, &before);
            child.pid = fork();
            if (child.pid == 0) RunChild(ChildPlace{i, layout_[i], child.window}, parent, before);
            sigprocmask(SIG_SETMASK, &before, nullptr);
            if (child.pid < 0) {
                Say("cannot start the scene of monitor " + std::to_string(i + 1) + ": " + std::strerror(errno));
                return false;
            }
            children_.push_back(child);
        }
        return true;
    }

    [[noreturn]] void RunChild(const ChildPlace& place, pid_t parent, const sigset_t& unblocked) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(0);
        // The parent's socket is closed, never shut down: xcb_disconnect would cut the parent's
        // connection too.
        close(xcb_get_file_descriptor(c_));
        display::ForgetSignals();
        dup2(said_[1], STDERR_FILENO);
        close(said_[0]);
        close(said_[1]);
        sigprocmask(SIG_SETMASK, &unblocked, nullptr);
        PinCalendarTime(MonitorSeed(base_, place.index));
        const int code = run_(place);
        std::fflush(nullptr);
        _exit(code);
    }

    // Takes the windows down first, so that the screen answers at once, then the children.
    void Stop() {
        if (windows_) windows_->TakeDown();
        xcb_flush(c_);
        for (const Child& child : children_)
            if (child.pid > 0) kill(child.pid, SIGTERM);
        const int64_t until = loop_.NowMs() + ChildGraceMs;
        for (const Child& child : children_) {
            if (child.pid <= 0) continue;
            while (waitpid(child.pid, nullptr, WNOHANG) == 0) {
                if (loop_.NowMs() >= until) {
                    kill(child.pid, SIGKILL);
                    waitpid(child.pid, nullptr, 0);
                    break;
                }
                usleep(5000);
            }
        }
        children_.clear();
    }

    // A child ended by itself: the status to end with, and the one line that tells of it.
    int SceneEnded(const Child& child, int status) {
        // What it said before it ended is in the pipe already, and comes first.
        PassOnWhatChildrenSaid();
        const std::string scene = "the scene of monitor " + std::to_string(child.index + 1);
        if (WIFSIGNALED(status)) {
            Say(scene + " was ended by " + SignalName(WTERMSIG(status)));
            return SceneEndedStatus;
        }
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
        if (code == 0) {
            Say(scene + " ended with status 0");
            return SceneEndedStatus;
        }
        // A child that fails says why (a display lost, a pixel format refused): once is enough.
        if (lines_.empty()) Say(scene + " ended with status " + std::to_string(code));
        return code;
    }

    int Finish(int code) {
        // What the children said while they ran goes on; what the others say once they are
        // told to stop is the teardown's echo (a child still starting finds its monitor's
        // window gone) and is dropped.
        PassOnWhatChildrenSaid();
        if (!partial_.empty()) PassOn(partial_ + "\n");
        Stop();
        DropWhatChildrenSaid();
        for (int& fd : said_) {
            if (fd >= 0) close(fd);
            fd = -1;
        }
        windows_.reset();
        xcb_flush(c_);
        return code;
    }

    // The children lose the display too and each says so; the parent speaks only for itself.
    int DisplayLost() {
        bool told = false;
        const int64_t until = loop_.NowMs() + 3000;
        for (Child& child : children_) {
            int status = 0;
            while (child.pid > 0) {
                const pid_t done = waitpid(child.pid, &status, WNOHANG);
                if (done == child.pid) {
                    told = told || (WIFEXITED(status) && WEXITSTATUS(status) == 2);
                    child.pid = 0;
                } else if (loop_.NowMs() >= until) {
                    kill(child.pid, SIGKILL);
                    waitpid(child.pid, nullptr, 0);
                    child.pid = 0;
                } else {
                    usleep(5000);
                }
            }
        }
        if (windows_) windows_->Forget();
        children_.clear();
        PassOnWhatChildrenSaid();
        // A child that said anything has told of the loss already (its status may not show it).
        if (!told && lines_.empty()) Say("lost the connection to the X display " + name_);
        return Finish(2);
    }

    // Whole lines, each the first time it comes; the children's ends of the pipe stay open
    // while the parent runs, so this reads only what is there.
    void PassOnWhatChildrenSaid() {
        if (said_[0] < 0) return;
        char bytes[4096];
        for (ssize_t n; (n = read(said_[0], bytes, sizeof bytes)) > 0;) {
            partial_.append(bytes, static_cast<size_t>(n));
            for (size_t end; (end = partial_.find('\n')) != std::string::npos;) {
                PassOn(partial_.substr(0, end + 1));
                partial_.erase(0, end + 1);
            }
        }
    }

    void DropWhatChildrenSaid() {
        char bytes[4096];
        if (said_[0] >= 0)
            while (read(said_[0], bytes, sizeof bytes) > 0) {
            }
        partial_.clear();
    }

    void PassOn(const std::string& line) {
        if (!lines_.insert(line).second) return;
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }

    // The children that ended: a status to end with, or -1. A child that ended by itself ends
    // them all.
    int Reap() {
        int status = 0;
        for (pid_t done; (done = waitpid(-1, &status, WNOHANG)) > 0;) {
            for (Child& child : children_) {
                if (child.pid != done) continue;
                child.pid = 0;
                return SceneEnded(child, status);
            }
        }
        return -1;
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
    Cover cover_;
    const std::function<int(const ChildPlace&)>& run_;
    std::string name_;
    display::Loop loop_;
    display::Loop::TimerId wake_ = 0;
    bool lost_ = false;            // the connection broke
    int said_[2] = {-1, -1};       // the children's standard error
    std::string partial_;          // the start of a line not yet ended
    std::set<std::string> lines_;  // every line passed on
    uint8_t randrEvent_ = 0;
    std::optional<x11::MonitorWindows> windows_;  // full screen
    std::vector<MonitorRect> layout_;
    std::vector<Child> children_;
    DWORD base_ = 0;
    long long relayoutAt_ = 0;
};

}  // namespace

int RunMonitorParent(DisplayFound& found, Cover cover, const std::function<int(const ChildPlace&)>& runChild) {
    Parent parent(found.connection.get(), cover, runChild, found.x11Name);
    return parent.Run();
}

}  // namespace display
