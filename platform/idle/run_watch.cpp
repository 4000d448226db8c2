// The idle watch's process (idle.h): the source the session has, the buses, the saver started as
// a process of this same program, all on one loop that wakes only when one of them speaks.
#include "idle.h"

#include "../display/display_check.h"
#include "../display/one_saver.h"
#include "bus.h"
#include "sources.h"
#include "watch.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// The full-screen saver: this program again, with /s, in the watch's environment.
class ChildSaver final : public idle::Saver {
public:
    explicit ChildSaver(std::string program) : program_(std::move(program)) {}

    bool Start() override {
        const pid_t pid = fork();
        if (pid < 0) {
            std::perror("cosmoria: cannot start the saver");
            return false;
        }
        if (pid == 0) {
            display::ForgetSignals();
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            char* const args[] = {const_cast<char*>("cosmoria"), const_cast<char*>("/s"), nullptr};
            execv(program_.c_str(), args);
            std::perror("cosmoria: cannot start the saver");
            _exit(127);
        }
        pid_ = pid;
        return true;
    }
    void Stop() override {
        if (pid_ > 0) kill(pid_, SIGTERM);
    }
    // Reaps what ended; true when it was the saver.
    bool Reap() {
        bool ended = false;
        int status = 0;
        pid_t pid;
        while ((pid = waitpid(-1, &status, WNOHANG)) > 0)
            if (pid == pid_) {
                pid_ = -1;
                ended = true;
            }
        return ended;
    }
    bool Running() const { return pid_ > 0; }

private:
    std::string program_;
    pid_t pid_ = -1;
};

std::string ThisProgram() {
    std::vector<char> path(4096);
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    return n > 0 ? std::string(path.data(), static_cast<size_t>(n)) : std::string();
}

// The session's display as one saver a session names it: the Wayland socket, or the X display's
// host and number (its screen left out: a watch covers them all).
std::string Place(bool wayland) {
    if (wayland) return "wayland:" + display::WaylandSocketPath();
    std::string name = std::getenv("DISPLAY");
    const size_t colon = name.rfind(':');
    if (colon == std::string::npos) return "x11:" + name;
    std::string host = name.substr(0, colon), number = name.substr(colon + 1);
    if (host == "unix") host.clear();
    return "x11:" + host + ":" + number.substr(0, number.find('.'));
}

int Fail(const std::string& line) {
    std::fprintf(stderr, "cosmoria: %s\n", line.c_str());
    return 2;
}

}  // namespace

int RunIdleWatch(int seconds) {
    display::EndOnTermination();
    const std::string program = ThisProgram();
    if (program.empty()) return Fail("cannot tell where this program is (no /proc/self/exe), so it cannot start the saver");

    display::Loop loop;
    const int64_t idleMs = static_cast<int64_t>(seconds) * 1000;
    ChildSaver saver(program);
    idle::Watch watch(loop, idleMs, saver);
    idle::Edges edges{[&watch] { watch.Idle(); }, [&watch] { watch.Active(); }};

    std::unique_ptr<idle::Buses> buses = idle::Buses::Open(loop);
    std::unique_ptr<idle::Source> source;
    std::string error;
    // The session's own display system, as the saver picks it.
    if (Set("WAYLAND_DISPLAY")) {
        bool noProtocol = false;
        source = idle::WaylandSource(loop, idleMs, edges, error, noProtocol);
        if (!source && noProtocol) source = buses->GnomeSource(idleMs, edges, error);
    } else if (Set("DISPLAY")) {
        source = idle::X11Source(loop, idleMs, edges, error);
    } else {
        error = "no display: neither WAYLAND_DISPLAY nor DISPLAY is set";
    }
    if (!source) return Fail(error);
    // One watch a session (an autostart entry and a user service both enabled): the second ends,
    // with 0 so that a service manager does not start it again and again.
    const SaverSlot slot("idle", Place(Set("WAYLAND_DISPLAY")));
    if (slot.HeldElsewhere()) {
        std::fprintf(stderr, "cosmoria: an idle watch already runs in this session\n");
        return 0;
    }
    const std::string daemon = buses->SaverDaemon();
    if (!daemon.empty())
        return Fail("a screen saver daemon runs in this session (" + daemon +
                    " on the session bus) and starts its savers itself; --idle would start a second one");

    buses->WatchInhibitions([&watch](bool held) { watch.Inhibited(held); },
                            [&source] { source->SimulateActivity(); }, [&watch] { return watch.Showing(); });
    buses->WatchLock([&watch](bool locked) { watch.Locked(locked); });

    bool ending = false;
    if (!loop.CatchTermination([&] {
            ending = true;
            watch.Stop();
            if (!saver.Running()) loop.Quit(0);
        }) ||
        !loop.CatchChildren([&] {
            if (!saver.Reap()) return;
            if (ending) return loop.Quit(0);
            watch.Ended();
        }))
        return Fail("cannot catch SIGTERM and SIGCHLD");
    const int status = loop.Run();
    // Ended by the display's loss with the saver still up: it goes too.
    if (saver.Running()) {
        saver.Stop();
        while (saver.Running() && waitpid(-1, nullptr, 0) > 0) saver.Reap();
    }
    return status;
}
