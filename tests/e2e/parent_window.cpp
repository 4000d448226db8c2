// A stand-in for a screen-saver daemon's or a settings panel's preview window: creates one
// mapped window, prints its id (decimal) on stdout and waits. SIGUSR1 destroys the window
// while this client stays connected; SIGTERM or SIGINT ends the client (and so the window).
//   parent_window X Y WIDTH HEIGHT [RRGGBB]
//   parent_window pixmap: the same with a pixmap, an id that names no window
#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>

namespace {
volatile sig_atomic_t destroyAsked = 0;
volatile sig_atomic_t endAsked = 0;
void OnDestroy(int) { destroyAsked = 1; }
void OnEnd(int) { endAsked = 1; }
}  // namespace

int main(int argc, char** argv) {
    const bool pixmap = argc == 2 && std::strcmp(argv[1], "pixmap") == 0;
    if (argc != 5 && argc != 6 && !pixmap) {
        std::fprintf(stderr, "usage: parent_window X Y WIDTH HEIGHT [RRGGBB] | pixmap\n");
        return 2;
    }
    int x = 0, y = 0, w = 0, h = 0;
    if (!pixmap) x = std::atoi(argv[1]), y = std::atoi(argv[2]), w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    uint32_t colour = argc == 6 ? static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 16)) : 0x808080u;
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "parent_window: cannot open the display\n");
        return 2;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    xcb_screen_t* screen = it.data;
    xcb_window_t window = xcb_generate_id(c);
    if (pixmap) {
        xcb_create_pixmap(c, screen->root_depth, window, screen->root, 8, 8);
        std::free(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
        std::printf("%u\n", window);
        std::fflush(stdout);
        std::signal(SIGTERM, OnEnd);
        std::signal(SIGINT, OnEnd);
        while (!endAsked && !xcb_connection_has_error(c)) pause();
        xcb_disconnect(c);
        return 0;
    }
    // Override-redirect: without a window manager it stays where it is put.
    uint32_t values[] = {colour, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<int16_t>(x), static_cast<int16_t>(y),
                      static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    // The round trip makes sure the window exists before anyone is told its id.
    std::free(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    std::signal(SIGUSR1, OnDestroy);
    std::signal(SIGTERM, OnEnd);
    std::signal(SIGINT, OnEnd);
    std::printf("%u\n", window);
    std::fflush(stdout);

    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (!endAsked) {
        if (destroyAsked && window != 0) {
            xcb_destroy_window(c, window);
            xcb_flush(c);
            window = 0;
        }
        poll(&fd, 1, 20);
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) std::free(e);
        if (xcb_connection_has_error(c)) return 1;
    }
    xcb_disconnect(c);
    return 0;
}
