// SIGTERM and SIGINT (display.h).
//   EndOnTermination: until a loop hears them, each ends the process at once with status 0.
//   CatchTermination: a handler that writes a byte to a non-blocking pipe (a full pipe already
//     holds a wake-up) and marks TerminationAsked; the pipe is made once and kept.
#include "display.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace display {
namespace {
int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t asked = 0;

void OnSignal(int) {
    const int saved = errno;
    asked = 1;
    char byte = 1;
    [[maybe_unused]] ssize_t n = write(signalPipe[1], &byte, 1);
    errno = saved;
}
void EndAtOnce(int) { _exit(0); }

void Catch(void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
}  // namespace

void EndOnTermination() { Catch(EndAtOnce); }

int CatchTermination() {
    if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    Catch(OnSignal);
    return signalPipe[0];
}

void DrainTermination(int fd) {
    char bytes[64];
    while (read(fd, bytes, sizeof bytes) > 0) {
    }
}

void ReleaseTermination() { Catch(SIG_DFL); }

bool TerminationAsked() { return asked != 0; }

}  // namespace display
