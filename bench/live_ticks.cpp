// The simulation alone, for comparison with the live saver: the saver window on an offscreen
// surface of the given size, TICKS timer messages, nothing presented (each tick's list of
// changes is dropped). Prints the CPU seconds the ticks took. With PERIOD_MS the ticks are
// paced as the timer paces them (sleeping in between, so caches go cold as in the live saver);
// without it they run back to back.
//   live_ticks WIDTH HEIGHT TICKS [PERIOD_MS]
#include "platform/host/saver_host.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: live_ticks WIDTH HEIGHT TICKS [PERIOD_MS]\n");
        return 2;
    }
    int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    long ticks = std::atol(argv[3]);
    long periodMs = argc == 5 ? std::atol(argv[4]) : 0;
    SetSaverMode(SaverMode::Offscreen);
    HWND window = HostCreateSaverWindow(width, height);
    if (window == nullptr || window->timers.empty()) {
        std::fprintf(stderr, "live_ticks: the saver window could not be created\n");
        return 1;
    }
    double start = ProcessCpuSeconds();
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (long t = 0; t < ticks; ++t) {
        if (periodMs > 0) {
            next.tv_nsec += periodMs * 1000000L;
            next.tv_sec += next.tv_nsec / 1000000000L;
            next.tv_nsec %= 1000000000L;
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
        HostSendMessage(window, WM_TIMER, window->timers.front().id, 0);
        window->surface.ClearChanges();
    }
    double cpu = ProcessCpuSeconds() - start;
    HostDestroySaverWindow(window);
    std::printf("sim_ticks %ld\n", ticks);
    std::printf("sim_cpu_seconds %.4f\n", cpu);
    return 0;
}
