// What every X11 output does after a tick: the changed pixels, grouped by final colour as the
// surface tallied them while the tick drew, as point requests through one graphics context per
// colour; the whole image in strips within the request size where a list cannot say it.
#pragma once

#include "x11_requests.h"
#include "../core/objects.h"

#include <xcb/xcb.h>

#include <unordered_map>
#include <vector>

namespace x11 {

// The rectangle drawn into: its place in the target's coordinates (device pixels; on a window
// of our own its origin) and, for a presenter, its size in the surface's pixels.
struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};

class Presenter {
public:
    // freshWhole: a surface new or wholly blacked is put whole, because what shows under it is
    // not ours (the root's background); else only what was drawn since, on the window's black.
    // scale: each surface pixel is drawn as a scale x scale block of device pixels.
    Presenter(xcb_connection_t* c, PixelFormat format, Area area, bool freshWhole, int scale = 1);
    ~Presenter() { Stop(); }

    // The target exists (and, for a window, its background shows black): make the contexts.
    void Start(xcb_drawable_t target, Surface& surface);
    // Sends what changed since the last present (all of it when it must) and flushes.
    void Present(Surface& surface);
    // The whole surface.
    void PutWhole(const Surface& surface);
    // A rectangle of it (clipped to it), as an Expose asks: nothing is sent but what it covers.
    void PutArea(const Surface& surface, const SurfaceRect& rect);
    // Frees the contexts; nothing is drawn after this.
    void Stop();
    // A window of our own took another size: what is drawn from the next Start on.
    void Resize(int width, int height);
    // The target is gone: requests on it would only fail.
    void TargetGone() { gone_ = true; }
    // One of the contexts this presenter made.
    bool Owns(uint32_t id) const;
    const Area& area() const { return area_; }

private:
    xcb_gcontext_t ContextFor(uint32_t rgb);
    void PutChanged(const Surface& s);
    const xcb_point_t* Placed(const Point* points, uint32_t n);
    void PutBlocks(xcb_gcontext_t gc, const Point* points, uint32_t n);
    void PutSurface(const Surface& s, const std::vector<Strip>& strips);
    template <typename Pixel, typename Word>
    void PutStrips(const std::vector<Strip>& strips, const Pixel* pixels, int width, Word word);
    void Put(const Strip& strip, const uint32_t* data);

    xcb_connection_t* c_;
    PixelFormat format_;
    Area area_;
    bool freshWhole_;
    int scale_;
    uint32_t maxWords_ = 0;
    std::vector<Strip> strips_;
    std::vector<Strip> areaStrips_;  // an exposed area's, kept between puts
    xcb_drawable_t target_ = 0;
    bool gone_ = false;
    bool showsOnlyBlack_ = false;  // mapped, nothing drawn yet
    xcb_gcontext_t gc_ = 0;
    uint32_t foreground_ = 0;
    std::unordered_map<uint32_t, xcb_gcontext_t> colourContexts_;  // by 0x00RRGGBB
    ColourGrouper grouper_;
    std::vector<uint32_t> scratch_;
    std::vector<xcb_point_t> placed_;
    std::vector<xcb_rectangle_t> blocks_;
};

}  // namespace x11
