// The floor of any saver ticking at 50 Hz: an xcb client that maps a black window over the
// screen (override-redirect, as a saver's) and then only wakes every 20 ms, on a timerfd and
// poll over its connection, drawing nothing. With --point it also draws one point a wakeup (a
// request of one point, each wakeup at the next place along a row), the least that a saver
// showing anything each tick sends: it wakes the server too. Ends with status 0 on SIGTERM or
// SIGINT.
//   floor_client [--point] [PERIOD_MS]
#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {
volatile sig_atomic_t stop = 0;
void OnSignal(int) { stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    const bool point = argc > 1 && std::strcmp(argv[1], "--point") == 0;
    const int next = point ? 2 : 1;
    const long periodMs = argc > next ? std::atol(argv[next]) : 20;
    if (periodMs <= 0 || argc > next + 1) {
        std::fprintf(stderr, "usage: floor_client [--point] [PERIOD_MS]\n");
        return 2;
    }
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "floor_client: cannot open the display\n");
        return 2;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
    xcb_screen_t* s = it.data;
    xcb_window_t w = xcb_generate_id(c);
    uint32_t values[] = {s->black_pixel, 1, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, s->root, 0, 0, s->width_in_pixels, s->height_in_pixels, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c, w);
    xcb_gcontext_t gc = xcb_generate_id(c);
    uint32_t white[] = {s->white_pixel};
    xcb_create_gc(c, gc, w, XCB_GC_FOREGROUND, white);
    xcb_flush(c);
    xcb_point_t at = {0, 0};

    int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    itimerspec period = {};
    period.it_interval.tv_sec = periodMs / 1000;
    period.it_interval.tv_nsec = (periodMs % 1000) * 1000000L;
    period.it_value = period.it_interval;
    if (timer < 0 || timerfd_settime(timer, 0, &period, nullptr) != 0) {
        std::fprintf(stderr, "floor_client: no timer: %s\n", std::strerror(errno));
        return 1;
    }
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {timer, POLLIN, 0}};
    while (!stop) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        if (fds[1].revents & POLLIN) {
            uint64_t expiries = 0;
            [[maybe_unused]] ssize_t n = read(timer, &expiries, sizeof expiries);
            if (point) {
                xcb_poly_point(c, XCB_COORD_MODE_ORIGIN, w, gc, 1, &at);
                at.x = static_cast<int16_t>((at.x + 1) % s->width_in_pixels);
            }
        }
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) std::free(e);
        if (xcb_connection_has_error(c)) return 1;
        xcb_flush(c);
    }
    xcb_disconnect(c);
    return 0;
}
