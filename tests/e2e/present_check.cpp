// The X11 output's presents read back from the server, pixel for pixel, against the saver
// window's surface: the first frame on a window that shows only its background, real ticks,
// pixels changed twice in a frame in different colours, a black fill of everything after
// stars were shown, a fill of part, more changes than the list holds, an Expose of everything,
// and Exposes of parts (only those parts sent, the overlapping ones merged). The
// ticks are driven here (no timer), each followed by one present, as the display host does.
// Prints one line per step; exit status 1 when any step differs.
//   present_check full         the saver full screen
//   present_check preview      in a white parent window of this client's own
#include "platform/display/display.h"
#include "platform/display/loop.h"
#include "platform/x11/outputs.h"
#include "platform/host/saver_host.h"

#include <xcb/xcb.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The output's own connection, as a mode gives it one; the checks read back on another.
xcb_connection_t* outputConnection = nullptr;

// Everything sent on the output's connection so far has been carried out.
void Settle() {
    std::free(xcb_get_input_focus_reply(outputConnection, xcb_get_input_focus(outputConnection), nullptr));
}

// What a mode's loop does with the output's events: handled as they are read, then one pass of
// the loop, whose timers due at once (an Expose's repaint) run after them.
void Pump(display::Loop& loop, x11::WindowOutput& output) {
    xcb_flush(outputConnection);
    while (xcb_generic_event_t* event = xcb_poll_for_event(outputConnection)) {
        output.Handle(event);
        std::free(event);
    }
    loop.Start(0, 0, [] {});  // so that the pass never waits
    loop.RunOnce();
    xcb_flush(outputConnection);
}

struct Rect {
    int x, y, w, h;
};

// Pixels of the rectangle (the surface's coordinates; the surface placed at x, y of the root)
// that differ from the surface, or when colour is given, that are not of that colour.
long Differences(xcb_connection_t* c, xcb_window_t root, int x, int y, const Surface& s, Rect r, long colour = -1) {
    Settle();
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<int16_t>(x + r.x), static_cast<int16_t>(y + r.y),
                      static_cast<uint16_t>(r.w), static_cast<uint16_t>(r.h), ~0u),
        nullptr);
    if (image == nullptr) return -1;
    const auto* words = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
    long wrong = 0;
    for (int row = 0; row < r.h; ++row)
        for (int col = 0; col < r.w; ++col) {
            const uint32_t shown = words[static_cast<size_t>(row) * r.w + col] & 0xFFFFFFu;
            const uint32_t want = colour >= 0 ? static_cast<uint32_t>(colour)
                                              : s.Rgb(static_cast<size_t>(r.y + row) * s.width + r.x + col);
            wrong += shown != want;
        }
    std::free(image);
    return wrong;
}
long Differences(xcb_connection_t* c, xcb_window_t root, int x, int y, const Surface& s) {
    return Differences(c, root, x, y, s, Rect{0, 0, s.width, s.height});
}

void Tick(display::Output& output, HWND window) {
    HostSendMessage(window, WM_TIMER, 1, 0);
    output.Present(window);
}

}  // namespace

int main(int argc, char** argv) {
    const bool preview = argc == 2 && std::strcmp(argv[1], "preview") == 0;
    if (argc != 2 || (!preview && std::strcmp(argv[1], "full") != 0)) {
        std::fprintf(stderr, "usage: present_check full|preview\n");
        return 2;
    }
    outputConnection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(outputConnection)) return 2;
    display::Loop loop;
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) return 2;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t root = screen->root;

    // Full screen covers the screen at (0, 0); the preview fills a white parent at (40, 30).
    int originX = 0, originY = 0;
    std::string error;
    std::unique_ptr<x11::WindowOutput> output;
    if (preview) {
        originX = 40;
        originY = 30;
        xcb_window_t parent = xcb_generate_id(c);
        uint32_t white = screen->white_pixel;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, parent, root, static_cast<int16_t>(originX),
                          static_cast<int16_t>(originY), 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL, &white);
        uint32_t redirect = 1;
        xcb_change_window_attributes(c, parent, XCB_CW_OVERRIDE_REDIRECT, &redirect);
        xcb_map_window(c, parent);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        output = x11::PreparePreview(loop, outputConnection, parent, 1, error);
    } else {
        output = x11::PrepareFullScreen(loop, outputConnection, 1, error);
    }
    if (output == nullptr) {
        std::fprintf(stderr, "present_check: %s\n", error.c_str());
        return 2;
    }
    SetSaverMode(SaverMode::Offscreen);  // no timers: the ticks are sent from here
    HWND window = HostCreateSaverWindow(output->ClientWidth(), output->ClientHeight());
    if (window == nullptr || !output->Show(window, error)) {
        std::fprintf(stderr, "present_check: no saver window: %s\n", error.c_str());
        return 2;
    }
    Surface& s = window->surface;
    bool allRight = true;
    auto check = [&](const char* step) {
        long wrong = Differences(c, root, originX, originY, s);
        std::printf("%s: %ld pixels differ\n", step, wrong);
        allRight = allRight && wrong == 0;
    };

    // The first tick draws on the window's black background alone: the map's Expose, handled
    // whenever it comes, must not undo that.
    Tick(*output, window);
    for (int i = 0; i < 5; ++i) {
        Settle();
        Pump(loop, *output);
    }
    check("first frame");
    for (int t = 0; t < 40; ++t) Tick(*output, window);
    check("40 ticks");

    HDC dc = GetDC(window);
    const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255), green = RGB(0, 255, 0);
    // Each pixel ends in a colour it was not first changed to.
    SetPixelV(dc, 3, 3, red);
    SetPixelV(dc, 3, 3, blue);
    SetPixelV(dc, 4, 3, blue);
    SetPixelV(dc, 4, 3, red);
    SetPixelV(dc, 5, 3, green);
    SetPixelV(dc, 5, 3, 0);
    SetPixelV(dc, 6, 3, PALETTEINDEX(300));  // past the palette's end: wraps
    ReleaseDC(window, dc);
    output->Present(window);
    check("pixels changed twice");

    RECT all{0, 0, s.width, s.height};
    dc = GetDC(window);
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetPixelV(dc, 10, 10, red);
    ReleaseDC(window, dc);
    output->Present(window);
    check("black fill over stars");
    Tick(*output, window);
    check("tick after the fill");

    // A fill of part of the surface, in a brush of the platform's own kind.
    HBRUSH__ grey{0x808080};
    RECT part{20, 20, 60, 50};
    dc = GetDC(window);
    FillRect(dc, &part, &grey);
    ReleaseDC(window, dc);
    output->Present(window);
    check("grey fill of part");

    dc = GetDC(window);
    for (size_t n = 0; n <= Surface::ChangeListCapacity; ++n)
        SetPixelV(dc, static_cast<int>(n % s.width), static_cast<int>(n / s.width) % s.height,
                  PALETTEINDEX(static_cast<WORD>(n % 255)));
    ReleaseDC(window, dc);
    output->Present(window);
    check("more changes than the list holds");
    Tick(*output, window);

    // Another client clears the window with exposures: the saver repaints it.
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    xcb_window_t top = 0;
    if (tree != nullptr) {
        int n = xcb_query_tree_children_length(tree);
        if (n > 0) top = xcb_query_tree_children(tree)[n - 1];
        std::free(tree);
    }
    if (preview) {
        xcb_query_tree_reply_t* inner = xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr);
        top = inner != nullptr && xcb_query_tree_children_length(inner) > 0 ? xcb_query_tree_children(inner)[0] : 0;
        std::free(inner);
    }
    xcb_clear_area(c, 1, top, 0, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    long wrong = -1;
    for (int i = 0; i < 200 && wrong != 0; ++i) {
        Pump(loop, *output);
        wrong = Differences(c, root, originX, originY, s);
        if (wrong != 0) usleep(10000);
    }
    std::printf("expose: %ld pixels differ\n", wrong);
    allRight = allRight && wrong == 0;

    // Exposes of parts, two overlapping and one apart, all read before the output answers: each
    // exposed part is drawn again from the surface, and nothing else is sent. What is sent
    // elsewhere would cover a mark another client drew beside them (drawing makes no Expose).
    // The two that overlap are sent as the box around both, the other alone: two puts.
    const Rect exposed[] = {{10, 10, 50, 40}, {40, 30, 50, 40}, {200, 100, 20, 20}};
    const Rect marks[] = {{150, 150, 10, 10}, {0, 100, 8, 8}, {230, 20, 12, 12}};
    constexpr uint32_t Mark = 0x123456;
    xcb_gcontext_t marker = xcb_generate_id(c);
    const uint32_t markValues[] = {Mark, 0};
    xcb_create_gc(c, marker, top, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, markValues);
    for (const Rect& m : marks) {
        const xcb_rectangle_t r{static_cast<int16_t>(m.x), static_cast<int16_t>(m.y), static_cast<uint16_t>(m.w),
                                static_cast<uint16_t>(m.h)};
        xcb_poly_fill_rectangle(c, top, marker, 1, &r);
    }
    for (const Rect& e : exposed)
        xcb_clear_area(c, 1, top, static_cast<int16_t>(e.x), static_cast<int16_t>(e.y), static_cast<uint16_t>(e.w),
                       static_cast<uint16_t>(e.h));
    xcb_free_gc(c, marker);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // The server sent the Exposes before it answers the output's connection: they are read.
    Settle();
    const uint32_t before = xcb_no_operation(outputConnection).sequence;
    Pump(loop, *output);
    const uint32_t sent = xcb_no_operation(outputConnection).sequence - before - 1;
    long unexposed = 0, marked = 0;
    for (const Rect& e : exposed) unexposed += Differences(c, root, originX, originY, s, e);
    for (const Rect& m : marks) marked += Differences(c, root, originX, originY, s, m, Mark);
    std::printf("exposed parts: %ld pixels differ, %ld marks beside them covered, %u requests\n", unexposed, marked,
                sent);
    allRight = allRight && unexposed == 0 && marked == 0 && sent == 2;

    HostDestroySaverWindow(window);
    output->Close();
    xcb_disconnect(c);
    xcb_disconnect(outputConnection);
    return allRight ? 0 : 1;
}
