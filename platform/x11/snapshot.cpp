// The screen's picture where our window opens (snapshot.h).
//   Take: the area cut to the root as it is now; a pixmap of that part, blacked first when the
//     source is a window (the server copies only what such a window shows), then the copy with
//     IncludeInferiors (the source's children are part of what it shows), no exposure events.
//   LayInto: the strips read back with two requests in flight, each reply freed as soon as its
//     rows are in the surface; the words converted by the window's own pixel format, each
//     colour put as the surface holds it (an index while there are at most 256, else words).
#include "snapshot.h"

#include "x11_helpers.h"

#include <algorithm>
#include <cstring>

namespace x11 {

std::unique_ptr<Snapshot> Snapshot::Take(xcb_connection_t* c, xcb_screen_t* screen, xcb_drawable_t source,
                                         int sourceX, int sourceY, uint8_t depth, Area area) {
    if (c == nullptr || screen == nullptr || xcb_connection_has_error(c) != 0) return nullptr;
    const display::MonitorRect root = RootArea(c, screen->root);
    const int left = std::max(area.x, 0), top = std::max(area.y, 0);
    const int right = std::min(area.x + area.width, root.width), bottom = std::min(area.y + area.height, root.height);
    if (right <= left || bottom <= top) return nullptr;
    const Area part{left - area.x, top - area.y, right - left, bottom - top};
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, depth, pixmap, screen->root, static_cast<uint16_t>(part.width),
                      static_cast<uint16_t>(part.height));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    // Value order is the mask's bit order: foreground, subwindow mode, graphics exposures.
    const uint32_t values[] = {0, XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0};
    xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND | XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES, values);
    if (source != screen->root) {
        const xcb_rectangle_t all{0, 0, static_cast<uint16_t>(part.width), static_cast<uint16_t>(part.height)};
        xcb_poly_fill_rectangle(c, pixmap, gc, 1, &all);
    }
    xcb_copy_area(c, source, pixmap, gc, static_cast<int16_t>(left - sourceX), static_cast<int16_t>(top - sourceY), 0, 0,
                  static_cast<uint16_t>(part.width), static_cast<uint16_t>(part.height));
    xcb_free_gc(c, gc);
    return std::unique_ptr<Snapshot>(new Snapshot(c, pixmap, gc, part));
}

Snapshot::~Snapshot() { Free(); }

void Snapshot::Free() {
    if (freed_) return;
    freed_ = true;
    xcb_free_pixmap(c_, pixmap_);
}

bool Snapshot::LayInto(Surface& s, const PixelFormat& format, int scale) {
    scale = std::max(scale, 1);
    // Only what the surface covers (a window larger than a surface is drawn from its top left
    // corner): the rows and columns of the part up to the surface's last block.
    const int height = std::min(part_.height, s.height * scale - part_.y);
    const int width = std::min(part_.width, s.width * scale - part_.x);
    bool laid = false;
    if (width > 0 && height > 0) {
        const int rowsPerStrip = std::max(1, static_cast<int>(StripPixels / static_cast<uint32_t>(width)));
        auto ask = [&](int row) {
            return xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap_, 0, static_cast<int16_t>(row),
                                 static_cast<uint16_t>(width), static_cast<uint16_t>(std::min(rowsPerStrip, height - row)),
                                 ~0u);
        };
        // 32 bits a pixel (the only format the outputs draw in) in rows padded to 32 bits: none.
        const size_t stride = static_cast<size_t>(width) * 4;
        // The first column of the part on a block's top left corner.
        const int firstX = (scale - part_.x % scale) % scale;
        xcb_get_image_cookie_t next = ask(0);
        for (int row = 0; row < height; row += rowsPerStrip) {
            const xcb_get_image_cookie_t cookie = next;
            const bool more = row + rowsPerStrip < height;
            if (more) next = ask(row + rowsPerStrip);
            xcb_generic_error_t* error = nullptr;
            Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(c_, cookie, &error));
            std::free(error);
            const int rows = std::min(rowsPerStrip, height - row);
            if (image == nullptr || static_cast<size_t>(xcb_get_image_data_length(image.get())) < stride * rows) {
                // The next would fail alike: its reply is taken off the connection unread.
                if (more) xcb_discard_reply(c_, next.sequence);
                break;
            }
            const uint8_t* data = xcb_get_image_data(image.get());
            for (int r = 0; r < rows; ++r) {
                const int deviceY = part_.y + row + r;  // in our window
                if (deviceY % scale != 0) continue;
                const size_t out = static_cast<size_t>(deviceY / scale) * s.width;
                const uint8_t* in = data + static_cast<size_t>(r) * stride;
                for (int x = firstX; x < width; x += scale) {
                    uint32_t word;
                    std::memcpy(&word, in + static_cast<size_t>(x) * 4, 4);
                    s.Put(out + static_cast<size_t>((part_.x + x) / scale), format.Rgb(word));
                }
            }
            laid = true;
        }
    }
    Free();
    return laid;
}

}  // namespace x11
