// SIGTERM, SIGINT and SIGCHLD (display.h).
//   EndOnTermination: until a loop hears them, SIGTERM and SIGINT each end the process at once
//     with status 0.
//   CatchTermination, CatchChildren: a handler that marks which signal came and writes a byte
//     to a non-blocking pipe (a full pipe already holds a wake-up); the pipe is made once and
//     kept, and the marks say which signals the byte stands for. The marks are taken (read and
//     cleared) by TakeSignals; TerminationAsked stays.
//   ForgetSignals: a forked child drops the parent's pipe and marks, and its signals act as at
//     the start again.
#include "display.h"

#include "../core/testing.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace display {
namespace {
int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t asked = 0;
// Lock-free, so that a handler may set them.
std::atomic<bool> terminationPending{false};
std::atomic<bool> childrenPending{false};

void OnSignal(int signal) {
    const int saved = errno;
    if (signal == SIGCHLD) {
        childrenPending = true;
    } else {
        asked = 1;
        terminationPending = true;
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

void ReleaseTermination() { CatchTerm(SIG_DFL); }

void ForgetSignals() {
    for (int& fd : signalPipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    asked = 0;
    terminationPending = false;
    childrenPending = false;
    Catch(SIGCHLD, SIG_DFL);
    EndOnTermination();
}

bool TerminationAsked() { return asked != 0; }

}  // namespace display
