// The scenes' supervisor (supervisor.h): fork, the parent-death signal, the seeds, reaping,
// ending with grace, the scenes' lines passed on once each, the statuses the manual gives.
//   Signals are held over the fork, so that a child hears SIGTERM only once it has its own
//     signal pipe (ForgetSignals), never through the parent's.
//   Waiting at the end polls every 5 ms on the loop's clock: the loop no longer runs then.
//   Each scene is kept (display.h: KeepScene) from its fork to its reaping, so that the bound of
//     a termination kills it with the process.
// Left out: restarting a scene (its user decides, with its place and so its seed).
#include "supervisor.h"

#include "display.h"
#include "../core/backend.h"
#include "../core/scene_seed.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace display {
namespace {

std::string SignalName(int signal) {
    if (const char* name = sigabbrev_np(signal)) return std::string("SIG") + name;
    return "signal " + std::to_string(signal);
}

}  // namespace

Supervisor::Supervisor(Loop& loop, std::string screen) : loop_(loop), screen_(std::move(screen)) {}

Supervisor::~Supervisor() {
    StopAll();
    Close();
}

void Supervisor::Say(const std::string& line) { std::fprintf(stderr, "cosmoria: %s\n", line.c_str()); }

// The program's own lines, which every scene may say alike (a display gone, a format refused), are
// passed on once; anything else a scene writes (a library's debugging log, WAYLAND_DEBUG's) is
// each scene's own and passes as it comes, kept nowhere.
bool Supervisor::Fresh(const std::string& line) {
    if (line.rfind("cosmoria: ", 0) != 0) return true;
    return lines_.insert(line).second;
}

bool Supervisor::Begin(Ended ended) {
    ended_ = std::move(ended);
    const bool heard = loop_.CatchTermination([this] { loop_.Quit(0); }) && loop_.CatchChildren([this] { Reap(); });
    if (!heard) {
        Say(std::string("cannot watch for signals: ") + std::strerror(errno));
        return false;
    }
    if (pipe2(said_, O_CLOEXEC) != 0) {
        Say(std::string("cannot make a pipe: ") + std::strerror(errno));
        return false;
    }
    fcntl(said_[0], F_SETFL, O_NONBLOCK);
    loop_.Watch(said_[0], [this] { PassOn(); });
    return true;
}

bool Supervisor::Start(size_t index, uint32_t base, const std::function<void()>& inChild,
                       const std::function<int()>& run) {
    std::fflush(nullptr);
    const pid_t parent = getpid();
    sigset_t held, before;
    sigemptyset(&held);
    for (int signal : {SIGTERM, SIGINT, SIGCHLD}) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &before);
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(0);
        if (inChild) inChild();
        ForgetSignals();
        dup2(said_[1], STDERR_FILENO);
        close(said_[0]);
        close(said_[1]);
        sigprocmask(SIG_SETMASK, &before, nullptr);
        PinCalendarTime(SceneSeed(base, index));
        const int code = run();
        std::fflush(nullptr);
        _exit(code);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (pid < 0) {
        Say("cannot start the scene of " + screen_ + " " + std::to_string(index + 1) + ": " + std::strerror(errno));
        return false;
    }
    children_.push_back({index, pid, false});
    KeepScene(pid);
    return true;
}

void Supervisor::Stop(size_t index) {
    for (Child& child : children_)
        if (child.index == index && !child.asked) {
            child.asked = true;
            kill(child.pid, SIGTERM);
        }
}

void Supervisor::Reap() {
    int status = 0;
    for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;) {
        ForgetScene(pid);
        auto it = std::find_if(children_.begin(), children_.end(), [pid](const Child& c) { return c.pid == pid; });
        if (it == children_.end()) continue;
        const Child child = *it;
        children_.erase(it);
        if (child.asked || ending_ || !ended_) continue;
        // What it said before it ended is in the pipe already, and comes first.
        PassOn();
        if (std::optional<int> code = ended_(child.index, status)) {
            ending_ = true;
            loop_.Quit(*code);
        }
    }
}

int Supervisor::Tell(size_t index, int status) {
    const std::string scene = "the scene of " + screen_ + " " + std::to_string(index + 1);
    if (WIFSIGNALED(status)) {
        Say(scene + " was ended by " + SignalName(WTERMSIG(status)));
        return SceneEndedStatus;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    if (code == 0) {
        Say(scene + " ended with status 0");
        return SceneEndedStatus;
    }
    // A scene that fails says why (a display lost, a pixel format refused): once is enough.
    if (lines_.empty()) Say(scene + " ended with status " + std::to_string(code));
    return code;
}

void Supervisor::WaitAll(int64_t until, int failedStatus, bool& failed) {
    for (Child& child : children_) {
        for (;;) {
            int status = 0;
            const pid_t done = waitpid(child.pid, &status, WNOHANG);
            if (done == child.pid || (done < 0 && errno == ECHILD)) {
                failed = failed || (done == child.pid && WIFEXITED(status) && WEXITSTATUS(status) == failedStatus);
                break;
            }
            if (loop_.NowMs() >= until) {
                kill(child.pid, SIGKILL);
                waitpid(child.pid, nullptr, 0);
                break;
            }
            usleep(5000);
        }
        ForgetScene(child.pid);
    }
    children_.clear();
}

void Supervisor::StopAll() {
    for (Child& child : children_) {
        if (!child.asked) kill(child.pid, SIGTERM);
        child.asked = true;
    }
    bool failed = false;
    WaitAll(loop_.NowMs() + ChildGraceMs, -1, failed);
    Drop();
}

bool Supervisor::AwaitAll(int64_t graceMs, int failedStatus) {
    bool failed = false;
    WaitAll(loop_.NowMs() + graceMs, failedStatus, failed);
    return failed;
}

// The scenes' ends of the pipe stay open while the parent runs, so this reads only what is there.
void Supervisor::PassOn() {
    if (said_[0] < 0) return;
    char bytes[4096];
    for (ssize_t n; (n = read(said_[0], bytes, sizeof bytes)) > 0;) {
        partial_.append(bytes, static_cast<size_t>(n));
        for (size_t end; (end = partial_.find('\n')) != std::string::npos;) {
            const std::string line = partial_.substr(0, end + 1);
            partial_.erase(0, end + 1);
            if (!Fresh(line)) continue;
            std::fwrite(line.data(), 1, line.size(), stderr);
            std::fflush(stderr);
        }
    }
}

void Supervisor::PassOnTheRest() {
    PassOn();
    if (partial_.empty()) return;
    const std::string line = partial_ + "\n";
    partial_.clear();
    if (Fresh(line)) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }
}

void Supervisor::Drop() {
    char bytes[4096];
    if (said_[0] >= 0)
        while (read(said_[0], bytes, sizeof bytes) > 0) {
        }
    partial_.clear();
}

void Supervisor::Close() {
    if (said_[0] >= 0) loop_.Unwatch(said_[0]);
    for (int& fd : said_) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

size_t Supervisor::FreeIndex() const {
    size_t index = 0;
    while (std::any_of(children_.begin(), children_.end(), [index](const Child& c) { return c.index == index; }))
        ++index;
    return index;
}

}  // namespace display
