// What the screen shows where a window of ours is about to open, for the saver window's surface
// to start from: a saver that never erases its window's background draws over that (unless it
// blacks the whole window first, as it does with Clear Screen on). The picture is copied on the
// server before our window is mapped, into a pixmap, and crosses the connection only when the
// first drawing needs it; the pixmap is freed either way.
// Left out: the parts of the area off the root (they stay black).
#pragma once

#include "presenter.h"
#include "x11_requests.h"

#include "../core/objects.h"

#include <xcb/xcb.h>

#include <memory>

namespace x11 {

class Snapshot {
public:
    // Copies, on the server and now, what source (the root, or a window) shows over area, our
    // window's place in root coordinates (device pixels), into a pixmap of the source's depth;
    // sourceX, sourceY: the source's origin in root coordinates. What the server cannot copy
    // (a source unmapped, or covered by windows that are not its own) stays black. Null when no
    // part of the area is on the screen.
    static std::unique_ptr<Snapshot> Take(xcb_connection_t* c, xcb_screen_t* screen, xcb_drawable_t source,
                                          int sourceX, int sourceY, uint8_t depth, Area area);
    ~Snapshot();
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    // Reads the picture into the surface, each surface pixel the device pixel at the top left
    // corner of its scale x scale block, in strips of at most StripPixels so that no more than
    // two strips are held at once; then frees the pixmap. False when nothing could be read
    // (the pixmap or its copy failed): the surface is left as it was.
    bool LayInto(Surface& s, const PixelFormat& format, int scale);
    // The ids of the pixmap and of the context of its copy.
    xcb_pixmap_t pixmap() const { return pixmap_; }
    xcb_gcontext_t gc() const { return gc_; }

    // 4 MiB a reply at 32 bits a pixel: a 3840x2160 picture (33 MB) in nine strips.
    static constexpr uint32_t StripPixels = 1u << 20;

private:
    Snapshot(xcb_connection_t* c, xcb_pixmap_t pixmap, xcb_gcontext_t gc, Area part)
        : c_(c), pixmap_(pixmap), gc_(gc), part_(part) {}
    void Free();

    xcb_connection_t* c_;
    xcb_pixmap_t pixmap_;
    xcb_gcontext_t gc_;  // freed once the copy is made; kept to know its errors
    Area part_;          // the pixmap's place in our window (device pixels) and its size
    bool freed_ = false;
};

}  // namespace x11
