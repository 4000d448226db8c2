// The screen as the X server holds it, as a PPM picture: one GetImage of the whole root, each
// pixel through the root visual's masks. xwd -root is no such picture where windows of one
// client overlap with no window manager to frame them (as a dialog and its message box): it
// reads each window for itself, and a window stacked over another of its client comes out as
// the lower one's hidden part, black, while the screen shows it drawn.
//   root_shot FILE.ppm
#include <xcb/xcb.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: root_shot FILE.ppm\n");
        return 2;
    }
    int number = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &number);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "root_shot: cannot open the display\n");
        return 2;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < number && it.rem; ++i) xcb_screen_next(&it);
    const xcb_screen_t* screen = it.data;
    const xcb_visualtype_t* visual = nullptr;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem && visual == nullptr; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual) visual = v.data;
    if (visual == nullptr || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || screen->root_depth < 24) {
        std::fprintf(stderr, "root_shot: the root is no 24- or 32-bit TrueColor window\n");
        return 2;
    }
    const int w = screen->width_in_pixels, h = screen->height_in_pixels;
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, w, h, ~0u), nullptr);
    if (image == nullptr || xcb_get_image_data_length(image) < w * h * 4) {
        std::fprintf(stderr, "root_shot: the server gave no image of the root\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 2;
    }
    std::fprintf(out, "P6\n%d %d\n255\n", w, h);
    const auto* words = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
    auto channel = [](uint32_t word, uint32_t mask) {
        return static_cast<unsigned char>((word & mask) >> std::countr_zero(mask));
    };
    for (int i = 0; i < w * h; ++i) {
        const unsigned char rgb[3] = {channel(words[i], visual->red_mask), channel(words[i], visual->green_mask),
                                      channel(words[i], visual->blue_mask)};
        std::fwrite(rgb, 1, 3, out);
    }
    std::free(image);
    const bool written = std::fclose(out) == 0;
    xcb_disconnect(c);
    return written ? 0 : 2;
}
