// A stand-in for a screen-saver daemon's or a settings panel's preview window: creates one
// mapped window, prints its id (decimal) on stdout and waits. SIGUSR1 destroys the window
// while this client stays connected; SIGTERM or SIGINT ends the client (and so the window).
//   parent_window X Y WIDTH HEIGHT [RRGGBB [32]]   (32: of depth 32, an ARGB visual, opaque)
//   parent_window X Y WIDTH HEIGHT gradient: showing the picture of gradient.h (24-bit TrueColor
//     with 32 bits a pixel, as Xvfb's screens are)
//   parent_window pixmap: the same with a pixmap, an id that names no window
#include "gradient.h"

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
    const bool deep = argc == 7 && std::strcmp(argv[6], "32") == 0;
    if (argc != 5 && argc != 6 && !deep && !pixmap) {
        std::fprintf(stderr, "usage: parent_window X Y WIDTH HEIGHT [RRGGBB [32] | gradient] | pixmap\n");
        return 2;
    }
    int x = 0, y = 0, w = 0, h = 0;
    if (!pixmap) x = std::atoi(argv[1]), y = std::atoi(argv[2]), w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    const bool gradient = argc == 6 && std::strcmp(argv[5], "gradient") == 0;
    uint32_t colour = argc >= 6 && !gradient ? static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 16)) : 0x808080u;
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
    if (deep) {
        xcb_visualid_t visual = 0;
        for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem && visual == 0; xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); d.data->depth == 32 && v.rem; xcb_visualtype_next(&v))
                if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xFF0000u) {
                    visual = v.data->visual_id;
                    break;
                }
        if (visual == 0) {
            std::fprintf(stderr, "parent_window: the screen has no 32-bit TrueColor visual\n");
            return 2;
        }
        // Another depth than the root's needs a colour map and a border of its own.
        const xcb_colormap_t colours = xcb_generate_id(c);
        xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colours, screen->root, visual);
        uint32_t values[] = {0xFF000000u | colour, 0, 1, colours};
        xcb_create_window(c, 32, window, screen->root, static_cast<int16_t>(x), static_cast<int16_t>(y),
                          static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP, values);
    } else if (gradient) {
        // The picture as the window's background, a row a request.
        const xcb_pixmap_t picture = xcb_generate_id(c);
        xcb_create_pixmap(c, screen->root_depth, picture, screen->root, static_cast<uint16_t>(w), static_cast<uint16_t>(h));
        const xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, picture, 0, nullptr);
        uint32_t* row = new uint32_t[w];
        for (int py = 0; py < h; ++py) {
            for (int px = 0; px < w; ++px) row[px] = Gradient(px, py);
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, picture, gc, static_cast<uint16_t>(w), 1, 0,
                          static_cast<int16_t>(py), 0, screen->root_depth, static_cast<uint32_t>(w) * 4,
                          reinterpret_cast<const uint8_t*>(row));
        }
        delete[] row;
        xcb_free_gc(c, gc);
        uint32_t values[] = {picture, 1};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<int16_t>(x),
                          static_cast<int16_t>(y), static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT,
                          values);
        xcb_free_pixmap(c, picture);
    } else {
        uint32_t values[] = {colour, 1};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<int16_t>(x),
                          static_cast<int16_t>(y), static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                          values);
    }
    xcb_map_window(c, window);
    // The round trip makes sure the window exists before anyone is told its id.
    std::free(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    std::signal(SIGUSR1, OnDestroy);
    std::signal(SIGTERM, OnEnd);
    std::signal(SIGINT, OnEnd);
    std::printf("%u\n", window);
    std::fflush(stdout);

    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    bool lost = false;
    while (!endAsked && !lost) {
        if (destroyAsked && window != 0) {
            xcb_destroy_window(c, window);
            xcb_flush(c);
            window = 0;
        }
        poll(&fd, 1, 20);
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) std::free(e);
        lost = xcb_connection_has_error(c) != 0;
    }
    // The connection is freed even when the server went first (the sanitized build checks leaks).
    xcb_disconnect(c);
    return lost ? 1 : 0;
}
