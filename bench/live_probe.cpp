// Measures a running saver from outside, on the X server it draws on:
//   live_probe SECONDS SERVER_PID [--no-star] -- PROGRAM ARGS...
// starts PROGRAM, takes the time until the first star is on screen (polling the root window's
// pixels in bands; the server must start with a black root), then for SECONDS the CPU time of the
// program and of the server, the program's peak memory (VmHWM), and ends it with SIGTERM. With
// --no-star (a client that draws nothing) the measuring starts a second after the start. The
// first star is seen within one pass over the screen of it being drawn: the last pass that
// found none is given with it.
// The program counts with every process under it (the monitors' parent and its children): CPU
// time and wakeups are summed over all their threads, peak memory over the processes. CPU time
// is the scheduler's, in nanoseconds (/proc/PID/task/TID/schedstat): a client near the floor
// uses a few clock ticks a second, too few for the tick counts of /proc/PID/stat. Wakeups are
// voluntary context switches (each a sleep that ended). One "name value" line per figure.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The process's parent, from /proc/PID/stat (0 when it is gone).
pid_t ParentOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    size_t close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    fields >> state >> parent;
    return parent;
}

// The process and every process under it.
std::vector<pid_t> Tree(pid_t root) {
    std::vector<pid_t> all;
    DIR* dir = opendir("/proc");
    if (dir != nullptr) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] >= '0' && e->d_name[0] <= '9') all.push_back(std::atoi(e->d_name));
        closedir(dir);
    }
    std::vector<pid_t> tree = {root};
    for (size_t i = 0; i < tree.size(); ++i)
        for (pid_t p : all)
            if (ParentOf(p) == tree[i]) tree.push_back(p);
    return tree;
}

// Each thread's status file (or schedstat), for the threads alive now.
template <typename F> void ForEachThread(pid_t pid, F f) {
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return;
    while (dirent* e = readdir(dir))
        if (e->d_name[0] != '.') f(tasks + "/" + e->d_name);
    closedir(dir);
}

// Time on a processor, in seconds, of every thread of these processes.
double CpuSeconds(const std::vector<pid_t>& pids) {
    unsigned long long ns = 0;
    for (pid_t pid : pids)
        ForEachThread(pid, [&](const std::string& task) {
            std::ifstream in(task + "/schedstat");
            unsigned long long run = 0;
            if (in >> run) ns += run;
        });
    return double(ns) * 1e-9;
}

long StatusKilobytes(pid_t pid, const char* key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0 && line[n] == ':') return std::atol(line.c_str() + n + 1);
    return -1;
}

long StatusKilobytes(const std::vector<pid_t>& pids, const char* key) {
    long sum = 0;
    for (pid_t pid : pids) sum += std::max(0L, StatusKilobytes(pid, key));
    return sum;
}

long long VoluntarySwitches(const std::vector<pid_t>& pids) {
    long long sum = 0;
    for (pid_t pid : pids)
        ForEachThread(pid, [&](const std::string& task) {
            std::ifstream in(task + "/status");
            std::string line;
            while (std::getline(in, line))
                if (line.rfind("voluntary_ctxt_switches:", 0) == 0) sum += std::atoll(line.c_str() + 24);
        });
    return sum;
}

bool AnyStarIn(xcb_connection_t* c, xcb_screen_t* s, int y, int rows) {
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, s->root, 0, static_cast<int16_t>(y), s->width_in_pixels,
                      static_cast<uint16_t>(rows), ~0u),
        nullptr);
    if (image == nullptr) return false;
    const auto* words = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
    int n = xcb_get_image_data_length(image) / 4;
    bool found = false;
    for (int i = 0; i < n && !found; ++i) found = (words[i] & 0xFFFFFFu) != 0;
    std::free(image);
    return found;
}

// Rows of at most 256 KB a request: the server is never held for long by one read, so that
// the polling barely delays the saver's own start (whose every round trip would otherwise
// wait behind a whole-screen read, tens of megabytes on a large screen).
int BandRows(xcb_screen_t* s) { return std::max(1, (256 << 10) / (4 * s->width_in_pixels)); }

bool AnyStarOnScreen(xcb_connection_t* c, xcb_screen_t* s) {
    const int band = BandRows(s);
    for (int y = 0; y < s->height_in_pixels; y += band)
        if (AnyStarIn(c, s, y, std::min(band, s->height_in_pixels - y))) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const bool noStar = argc > 3 && std::strcmp(argv[3], "--no-star") == 0;
    const int dashes = noStar ? 4 : 3;
    if (argc < dashes + 2 || std::strcmp(argv[dashes], "--") != 0) {
        std::fprintf(stderr, "usage: live_probe SECONDS SERVER_PID [--no-star] -- PROGRAM ARGS...\n");
        return 2;
    }
    char** program = argv + dashes + 1;
    double seconds = std::atof(argv[1]);
    pid_t server = std::atoi(argv[2]);
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "live_probe: cannot open the display\n");
        return 2;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
    xcb_screen_t* screen = it.data;
    if (!noStar && AnyStarOnScreen(c, screen)) {
        std::fprintf(stderr, "live_probe: the screen is not black before the start\n");
        return 2;
    }

    Clock::time_point start = Clock::now();
    pid_t saver = fork();
    if (saver == 0) {
        execvp(program[0], program);
        _exit(127);
    }
    double firstFrameMs = -1, pollMs = 0;
    while (!noStar && Clock::now() - start < std::chrono::seconds(5)) {
        const Clock::time_point poll = Clock::now();
        if (AnyStarOnScreen(c, screen)) {
            firstFrameMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
        // A star drawn just after a band was read is seen one whole pass later.
        pollMs = std::chrono::duration<double, std::milli>(Clock::now() - poll).count();
        if (waitpid(saver, nullptr, WNOHANG) == saver) {
            std::fprintf(stderr, "live_probe: the saver ended before its first frame\n");
            return 1;
        }
    }
    if (!noStar && firstFrameMs < 0) {
        std::fprintf(stderr, "live_probe: no star on screen after 5 s\n");
        kill(saver, SIGTERM);
        return 1;
    }
    xcb_disconnect(c);  // our polling is no part of the server's load

    // Past the start-up: measure the steady state only.
    std::this_thread::sleep_for(std::chrono::milliseconds(noStar ? 1000 : 500));
    if (waitpid(saver, nullptr, WNOHANG) == saver) {
        std::fprintf(stderr, "live_probe: %s ended during its start\n", program[0]);
        return 1;
    }
    const std::vector<pid_t> serverTree = {server};
    std::vector<pid_t> tree = Tree(saver);
    double saver0 = CpuSeconds(tree), server0 = CpuSeconds(serverTree);
    long long wakeups0 = VoluntarySwitches(tree);
    Clock::time_point t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    double saver1 = CpuSeconds(tree), server1 = CpuSeconds(serverTree);
    long long wakeups1 = VoluntarySwitches(tree);
    double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    long peak = StatusKilobytes(tree, "VmHWM");
    kill(saver, SIGTERM);
    int status = 0;
    waitpid(saver, &status, 0);

    if (!noStar) std::printf("first_frame_ms %.1f\nfirst_frame_poll_ms %.1f\n", firstFrameMs, pollMs);
    std::printf("measured_seconds %.2f\n", elapsed);
    std::printf("processes %zu\n", tree.size());
    std::printf("saver_cpu_per_second %.5f\n", (saver1 - saver0) / elapsed);
    std::printf("server_cpu_per_second %.5f\n", (server1 - server0) / elapsed);
    std::printf("saver_wakeups_per_second %.1f\n", double(wakeups1 - wakeups0) / elapsed);
    std::printf("saver_peak_kb %ld\n", peak);
    std::printf("saver_exit %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}
