// Ways of sending a tick's changed pixels to the X server, side by side on one window: the
// saver's own scene (the saver window offscreen, eight galaxies), TICKS ticks paced at 20 ms
// per way, then the window read back and compared with the surface. Ways:
//   none        the ticks alone, nothing sent (what the others add to)
//   points      the changed pixels grouped by final colour, a point request per colour through
//               a graphics context per colour (as the X11 output presents)
//   shm-clip    the surface in a shared-memory segment; the changed pixels, in index order
//               (rows top to bottom: the server's fastest clip ordering), as one clip list of
//               1x1 rectangles (a row's neighbours joined) and one shared-memory put of the
//               whole image through it
//   shm-copy    the same clip list, and one copy from a shared-memory pixmap of the surface
// Prints per way the CPU of this process and of the server per tick, the requests per tick,
// and whether the window ends up exactly as the surface.
//   present_requests SERVER_PID WIDTH HEIGHT TICKS
#include "platform/x11/x11_requests.h"
#include "platform/core/backend.h"
#include "platform/host/saver_host.h"
#include "platform/core/objects.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <memory>
#include <fstream>
#include <string>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unordered_map>
#include <vector>

namespace {

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double ServerCpuSeconds(pid_t pid) {
    unsigned long long ns = 0;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* dir = opendir(tasks.c_str())) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream in(tasks + "/" + e->d_name + "/schedstat");
            unsigned long long run = 0;
            if (in >> run) ns += run;
        }
        closedir(dir);
    }
    return double(ns) * 1e-9;
}

void Sync(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

struct Way {
    virtual ~Way() = default;
    virtual const char* Name() const = 0;
    virtual void Present(const Surface& s) = 0;
    long requests = 0;
};

struct None final : Way {
    const char* Name() const override { return "none"; }
    void Present(const Surface&) override {}
};

struct Points final : Way {
    Points(xcb_connection_t* c, xcb_window_t w) : c_(c), w_(w) {}
    ~Points() override {
        for (auto& [rgb, gc] : gcs_) xcb_free_gc(c_, gc);
    }
    const char* Name() const override { return "points"; }
    void Present(const Surface& s) override {
        x11::GroupChanges(grouper_, s);
        const uint32_t perRequest = x11::PointsPerRequest(xcb_get_maximum_request_length(c_));
        for (const x11::ColourRun& run : grouper_.runs()) {
            if (run.count == 0) continue;
            xcb_gcontext_t& gc = gcs_[run.rgb];
            if (gc == 0) {
                gc = xcb_generate_id(c_);
                uint32_t values[] = {run.rgb, 0};
                xcb_create_gc(c_, gc, w_, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
                ++requests;
            }
            const auto* points = reinterpret_cast<const xcb_point_t*>(grouper_.points().data() + run.first);
            for (uint32_t done = 0; done < run.count; done += perRequest) {
                xcb_poly_point(c_, XCB_COORD_MODE_ORIGIN, w_, gc, std::min(perRequest, run.count - done), points + done);
                ++requests;
            }
        }
        xcb_flush(c_);
    }
    xcb_connection_t* c_;
    xcb_window_t w_;
    x11::ColourGrouper grouper_;
    std::unordered_map<uint32_t, xcb_gcontext_t> gcs_;
};

struct ShmClip final : Way {
    ShmClip(xcb_connection_t* c, xcb_window_t w, int width, int height, bool copy)
        : c_(c), w_(w), width_(width), height_(height), copy_(copy) {
        const size_t bytes = size_t(width) * height * 4;
        id_ = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        image_ = static_cast<uint32_t*>(shmat(id_, nullptr, 0));
        shmctl(id_, IPC_RMID, nullptr);  // gone once both sides have detached
        std::memset(image_, 0, bytes);
        seg_ = xcb_generate_id(c_);
        xcb_shm_attach(c_, seg_, static_cast<uint32_t>(id_), 0);
        gc_ = xcb_generate_id(c_);
        uint32_t values[] = {0, 0};
        xcb_create_gc(c_, gc_, w_, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
        if (copy_) {
            pixmap_ = xcb_generate_id(c_);
            xcb_shm_create_pixmap(c_, pixmap_, w_, uint16_t(width), uint16_t(height), 24, seg_, 0);
        }
    }
    ~ShmClip() override {
        if (pixmap_ != 0) xcb_free_pixmap(c_, pixmap_);
        xcb_free_gc(c_, gc_);
        xcb_shm_detach(c_, seg_);
        Sync(c_);
        shmdt(image_);
    }
    const char* Name() const override { return copy_ ? "shm-copy" : "shm-clip"; }
    void Present(const Surface& s) override {
        // The surface would itself live in the segment: the copy stands for nothing the saver
        // would do, so only the changed pixels are copied.
        sorted_.assign(s.changed.begin(), s.changed.end());
        std::sort(sorted_.begin(), sorted_.end());
        rects_.clear();
        const uint32_t w = static_cast<uint32_t>(s.width);
        for (size_t k = 0; k < sorted_.size(); ++k) {
            const uint32_t i = sorted_[k];
            if (k > 0 && i == sorted_[k - 1]) continue;
            image_[i] = s.Rgb(i);
            const int16_t x = static_cast<int16_t>(i % w), y = static_cast<int16_t>(i / w);
            if (!rects_.empty() && rects_.back().y == y && rects_.back().x + rects_.back().width == x)
                ++rects_.back().width;
            else
                rects_.push_back({x, y, 1, 1});
        }
        if (rects_.empty()) return;
        xcb_set_clip_rectangles(c_, XCB_CLIP_ORDERING_YX_BANDED, gc_, 0, 0, static_cast<uint32_t>(rects_.size()),
                                rects_.data());
        // The smallest rectangle holding every change is put; the clip keeps it to the changes.
        int16_t top = rects_.front().y, bottom = rects_.back().y;
        if (copy_)
            xcb_copy_area(c_, pixmap_, w_, gc_, 0, top, 0, top, uint16_t(width_), uint16_t(bottom - top + 1));
        else
            xcb_shm_put_image(c_, w_, gc_, static_cast<uint16_t>(width_), static_cast<uint16_t>(height_), 0,
                          static_cast<uint16_t>(top), static_cast<uint16_t>(width_),
                          static_cast<uint16_t>(bottom - top + 1), 0, top, 24, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, seg_, 0);
        requests += 2;
        xcb_flush(c_);
    }
    xcb_connection_t* c_;
    xcb_window_t w_;
    int width_, height_;
    bool copy_;
    xcb_pixmap_t pixmap_ = 0;
    int id_ = -1;
    uint32_t* image_ = nullptr;
    xcb_shm_seg_t seg_ = 0;
    xcb_gcontext_t gc_ = 0;
    std::vector<uint32_t> sorted_;
    std::vector<xcb_rectangle_t> rects_;
};

// Rows of the window equal to the surface (only the low 24 bits of a pixel count).
bool Exact(xcb_connection_t* c, xcb_window_t w, const Surface& s) {
    const int band = std::max(1, (256 << 10) / (4 * s.width));
    for (int y = 0; y < s.height; y += band) {
        const int rows = std::min(band, s.height - y);
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, int16_t(y), uint16_t(s.width), uint16_t(rows), ~0u),
            nullptr);
        if (image == nullptr) return false;
        const auto* words = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
        bool same = true;
        for (size_t i = 0; i < size_t(rows) * s.width && same; ++i)
            same = (words[i] & 0xFFFFFFu) == s.Rgb(size_t(y) * s.width + i);
        std::free(image);
        if (!same) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: present_requests SERVER_PID WIDTH HEIGHT TICKS\n");
        return 2;
    }
    const pid_t server = std::atoi(argv[1]);
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    const long ticks = std::atol(argv[4]);
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "present_requests: cannot open the display\n");
        return 2;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
    xcb_screen_t* screen = it.data;
    if (screen->root_depth != 24) {
        std::fprintf(stderr, "present_requests: a depth-24 screen is needed\n");
        return 2;
    }
    xcb_window_t w = xcb_generate_id(c);
    uint32_t values[] = {screen->black_pixel, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, uint16_t(width), uint16_t(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                      values);
    xcb_map_window(c, w);
    Sync(c);

    SetSaverMode(SaverMode::Offscreen);
    std::printf("%-9s %12s %12s %12s %s\n", "way", "saver us", "server us", "requests", "exact");
    for (int kind = 0; kind < 4; ++kind) {
        std::unique_ptr<Way> way;
        if (kind == 0) way = std::make_unique<None>();
        if (kind == 1) way = std::make_unique<Points>(c, w);
        if (kind >= 2) way = std::make_unique<ShmClip>(c, w, width, height, kind == 3);
        xcb_clear_area(c, 0, w, 0, 0, 0, 0);
        Sync(c);
        PinCalendarTime(1766400000);
        HWND window = HostCreateSaverWindow(width, height);
        if (window == nullptr || window->timers.empty()) {
            std::fprintf(stderr, "present_requests: the saver window could not be created\n");
            return 1;
        }
        Surface& s = window->surface;
        s.TallyColours();
        const double saver0 = ProcessCpuSeconds(), server0 = ServerCpuSeconds(server);
        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        bool listed = true;
        for (long t = 0; t < ticks; ++t) {
            next.tv_nsec += 20000000L;
            next.tv_sec += next.tv_nsec / 1000000000L;
            next.tv_nsec %= 1000000000L;
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
            HostSendMessage(window, WM_TIMER, window->timers.front().id, 0);
            listed = listed && (!s.wholeChanged || s.fromBlack);
            way->Present(s);
            s.ClearChanges();
        }
        Sync(c);
        const double saver = ProcessCpuSeconds() - saver0, serverCpu = ServerCpuSeconds(server) - server0;
        const bool exact = kind == 0 || (listed && Exact(c, w, s));
        std::printf("%-9s %12.1f %12.1f %12.1f %s\n", way->Name(), saver / ticks * 1e6, serverCpu / ticks * 1e6,
                    double(way->requests) / ticks, kind == 0 ? "-" : exact ? "yes" : "NO");
        HostDestroySaverWindow(window);
    }
    xcb_disconnect(c);
    return 0;
}
