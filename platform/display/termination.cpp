// SIGTERM, SIGINT and SIGCHLD (display.h).
//   EndOnTermination: until a loop hears them, SIGTERM and SIGINT each end the process at once
//     with status 0.
//   BoundTheEnding: from the first of them on, the process has EndingBoundMs to end by itself.
//   CatchTermination, CatchChildren: a handler that marks which signal came and writes a byte
//     to a non-blocking pipe (a full pipe already holds a wake-up); the pipe is made once and
//     kept, and the marks say which signals the byte stands for. The marks are taken (read and
//     cleared) by TakeSignals; TerminationAsked stays.
//   ForgetSignals: a forked child drops the parent's pipe and marks, and its signals act as at
//     the start again.
//   The bound of the ending: the loop's handler arms a one-shot timer at the first SIGTERM or
//     SIGINT (timer_settime may be called from a handler; where no timer can be made, alarm(2),
//     a second rounded up). Its SIGALRM kills the scenes kept and calls _exit: the process may be
//     stuck anywhere, so nothing more may be done there. The timer is made before any signal can
//     need it, never in the handler; a forked child has none of its parent's, and makes its own.
#include "display.h"

#include "../core/testing.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace display {
namespace {
int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t asked = 0;
// Lock-free, so that a handler may set them.
std::atomic<bool> terminationPending{false};
std::atomic<bool> childrenPending{false};

// The bound: armed once, at the first termination signal, while bounded.
std::atomic<bool> bounded{false};
std::atomic<bool> armed{false};
// The timer is the process's that made it: a forked child has none of its parent's.
timer_t boundTimer{};
std::atomic<pid_t> timerOwner{0};
bool TimerMade() { return timerOwner.load() == getpid(); }
// The scenes' processes, which the bound kills: fixed places a handler can read. A scene past
// the last place is not kept; it still ends on its own parent-death signal.
constexpr size_t KeptScenesCap = 64;
std::atomic<pid_t> keptScenes[KeptScenesCap];
std::atomic<pid_t> scenesOwner{0};  // whose scenes they are: a forked child keeps none of them

void ArmBound() {
    if (!bounded || armed.exchange(true)) return;
    if (TimerMade()) {
        itimerspec once = {};
        once.it_value.tv_sec = EndingBoundMs / 1000;
        once.it_value.tv_nsec = (EndingBoundMs % 1000) * 1000000L;
        timer_settime(boundTimer, 0, &once, nullptr);
    } else {
        alarm((EndingBoundMs + 999) / 1000);
    }
}

void Disarm() {
    bounded = false;
    if (!armed.exchange(false)) return;
    if (TimerMade()) {
        const itimerspec none = {};
        timer_settime(boundTimer, 0, &none, nullptr);
    } else {
        alarm(0);
    }
}

void EndAtTheBound(int) {
    if (scenesOwner.load() == getpid())
        for (auto& scene : keptScenes)
            if (const pid_t pid = scene.load(); pid > 0) kill(pid, SIGKILL);
    _exit(EndingStatus);
}

void OnSignal(int signal) {
    const int saved = errno;
    if (signal == SIGCHLD) {
        childrenPending = true;
    } else {
        asked = 1;
        terminationPending = true;
        ArmBound();
    }
    char byte = 1;
    [[maybe_unused]] ssize_t n = write(signalPipe[1], &byte, 1);
    errno = saved;
}
void EndAtOnce(int) { _exit(0); }

void Catch(int signal, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | (signal == SIGCHLD ? SA_NOCLDSTOP : 0);
    sigaction(signal, &action, nullptr);
}
void CatchTerm(void (*handler)(int)) {
    Catch(SIGTERM, handler);
    Catch(SIGINT, handler);
}

// False, with errno, when the pipe cannot be made.
bool OpenPipe() {
    if (platform_testing::Fail().signalPipe.Fails()) {
        errno = EMFILE;
        return false;
    }
    return signalPipe[0] >= 0 || pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) == 0;
}
}  // namespace

void EndOnTermination() { CatchTerm(EndAtOnce); }

int CatchTermination() {
    if (!OpenPipe()) return -1;
    CatchTerm(OnSignal);
    return signalPipe[0];
}

void BoundTheEnding() {
    if (!TimerMade()) {
        sigevent event = {};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = SIGALRM;
        if (timer_create(CLOCK_MONOTONIC, &event, &boundTimer) == 0) timerOwner = getpid();
    }
    struct sigaction action = {};
    action.sa_handler = EndAtTheBound;
    sigfillset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    bounded = true;
    // A signal that came before, and that its loop has yet to hear, is bound from now.
    if (terminationPending) ArmBound();
}

void EndingDone() { Disarm(); }

void KeepScene(pid_t pid) {
    if (scenesOwner.load() != getpid()) {
        for (auto& scene : keptScenes) scene = 0;
        scenesOwner = getpid();
    }
    for (auto& scene : keptScenes) {
        pid_t free = 0;
        if (scene.compare_exchange_strong(free, pid)) return;
    }
}

void ForgetScene(pid_t pid) {
    for (auto& scene : keptScenes) {
        pid_t kept = pid;
        if (scene.compare_exchange_strong(kept, 0)) return;
    }
}

int CatchChildren() {
    if (!OpenPipe()) return -1;
    Catch(SIGCHLD, OnSignal);
    return signalPipe[0];
}

void DrainTermination(int fd) {
    char bytes[64];
    while (read(fd, bytes, sizeof bytes) > 0) {
    }
}

CaughtSignals TakeSignals() {
    CaughtSignals caught;
    caught.termination = terminationPending.exchange(false);
    caught.children = childrenPending.exchange(false);
    return caught;
}

void ReleaseTermination() {
    CatchTerm(SIG_DFL);
    Disarm();
}

void ForgetSignals() {
    for (int& fd : signalPipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    asked = 0;
    terminationPending = false;
    childrenPending = false;
    // The parent's scenes are not the child's, nor its bound.
    bounded = false;
    armed = false;
    for (auto& scene : keptScenes) scene = 0;
    scenesOwner = 0;
    std::signal(SIGALRM, SIG_DFL);
    Catch(SIGCHLD, SIG_DFL);
    EndOnTermination();
}

bool TerminationAsked() { return asked != 0; }

}  // namespace display
