// Presenting a surface on X11 (presenter.h).
//   A surface new or wholly blacked sends only what was drawn since: the window's background
//   is black, cleared first unless it still shows nothing but that; where the background is
//   not ours (the root) such a surface is put whole. The whole image, in strips within the
//   request size, after any other fill and past the list's capacity; an Expose's area alone.
//   At a scale above 1 each surface pixel is a block of scale x scale device pixels: the
//   changed ones as filled rectangles, the whole image widened row by row into its strips.
//   The whole image of a surface of bytes goes through a table of the 256 indices' words in
//   the server's format; one of words in our visual's own format is sent as it is.
#include "presenter.h"

#include <algorithm>

namespace x11 {
namespace {

// Larger requests would only make the conversion buffer bigger and hold the server longer.
constexpr uint32_t RequestWordsCap = 1u << 18;

// A context per colour spares a foreground change per colour and frame; a program drawing in
// more colours than this shares one context for the rest.
constexpr size_t ColourContextsCap = 1024;

}  // namespace

Presenter::Presenter(xcb_connection_t* c, PixelFormat format, Area area, bool freshWhole, int scale)
    : c_(c), format_(format), area_(area), freshWhole_(freshWhole), scale_(std::max(scale, 1)) {
    maxWords_ = std::min<uint32_t>(xcb_get_maximum_request_length(c_), RequestWordsCap);
    strips_ = PutImageStrips(area_.width * scale_, area_.height * scale_, maxWords_);
}

void Presenter::Start(xcb_drawable_t target, Surface& surface) {
    target_ = target;
    gc_ = xcb_generate_id(c_);
    uint32_t gcValues[] = {format_.Convert(0), 0};
    xcb_create_gc(c_, gc_, target_, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, gcValues);
    foreground_ = 0;
    showsOnlyBlack_ = true;
    surface.TallyColours();
}

void Presenter::Present(Surface& s) {
    if (target_ != 0 && !gone_) {
        if (s.wholeChanged && (!s.fromBlack || freshWhole_)) {
            PutWhole(s);
        } else {
            if (s.wholeChanged && !showsOnlyBlack_) xcb_clear_area(c_, 0, target_, 0, 0, 0, 0);
            if (!s.changed.empty()) PutChanged(s);
        }
        showsOnlyBlack_ = false;
        xcb_flush(c_);
    }
    s.ClearChanges();
}

void Presenter::Resize(int width, int height) {
    area_.width = width;
    area_.height = height;
    strips_ = PutImageStrips(area_.width * scale_, area_.height * scale_, maxWords_);
}

void Presenter::Stop() {
    if (target_ == 0) return;
    xcb_free_gc(c_, gc_);
    for (const auto& [rgb, gc] : colourContexts_) xcb_free_gc(c_, gc);
    colourContexts_.clear();
    gc_ = 0;
    target_ = 0;
}

bool Presenter::Owns(uint32_t id) const {
    if (id == 0) return false;
    if (id == gc_) return true;
    for (const auto& [rgb, gc] : colourContexts_)
        if (gc == id) return true;
    return false;
}

// The colour's own context, made when the colour is first drawn; past the cap the shared
// context, which keeps its colour between frames (a run in that colour needs no change).
xcb_gcontext_t Presenter::ContextFor(uint32_t rgb) {
    auto it = colourContexts_.find(rgb);
    if (it != colourContexts_.end()) return it->second;
    uint32_t pixel = format_.Convert(rgb);
    if (colourContexts_.size() < ColourContextsCap) {
        xcb_gcontext_t gc = xcb_generate_id(c_);
        uint32_t values[] = {pixel, 0};
        xcb_create_gc(c_, gc, target_, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
        colourContexts_.emplace(rgb, gc);
        return gc;
    }
    if (rgb != foreground_) {
        xcb_change_gc(c_, gc_, XCB_GC_FOREGROUND, &pixel);
        foreground_ = rgb;
    }
    return gc_;
}

// Points in the surface's coordinates, moved to the area's place on the target.
const xcb_point_t* Presenter::Placed(const Point* points, uint32_t n) {
    if (area_.x == 0 && area_.y == 0) return reinterpret_cast<const xcb_point_t*>(points);
    placed_.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        placed_[i] = {static_cast<int16_t>(points[i].x + area_.x), static_cast<int16_t>(points[i].y + area_.y)};
    return placed_.data();
}

void Presenter::PutChanged(const Surface& s) {
    GroupChanges(grouper_, s);
    const uint32_t perRequest = PointsPerRequest(maxWords_);
    for (const ColourRun& run : grouper_.runs()) {
        if (run.count == 0) continue;
        const xcb_gcontext_t gc = ContextFor(run.rgb);
        const Point* points = grouper_.points().data() + run.first;
        if (scale_ > 1) {
            PutBlocks(gc, points, run.count);
            continue;
        }
        for (uint32_t done = 0; done < run.count; done += perRequest) {
            uint32_t n = std::min(perRequest, run.count - done);
            xcb_poly_point(c_, XCB_COORD_MODE_ORIGIN, target_, gc, n, Placed(points + done, n));
        }
    }
}

// Each point's block, as many rectangles a request as it holds (two words each).
void Presenter::PutBlocks(xcb_gcontext_t gc, const Point* points, uint32_t n) {
    const uint32_t perRequest = std::max<uint32_t>(PointsPerRequest(maxWords_) / 2, 1);
    const auto side = static_cast<uint16_t>(scale_);
    for (uint32_t done = 0; done < n; done += perRequest) {
        const uint32_t count = std::min(perRequest, n - done);
        blocks_.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            const Point& p = points[done + i];
            blocks_[i] = {static_cast<int16_t>(p.x * scale_ + area_.x), static_cast<int16_t>(p.y * scale_ + area_.y),
                          side, side};
        }
        xcb_poly_fill_rectangle(c_, target_, gc, count, blocks_.data());
    }
}

void Presenter::PutWhole(const Surface& s) {
    if (target_ == 0 || gone_ || s.width != area_.width || s.height != area_.height) return;
    PutSurface(s, strips_);
}

void Presenter::PutArea(const Surface& s, const SurfaceRect& r) {
    if (target_ == 0 || gone_ || s.width != area_.width || s.height != area_.height) return;
    const int left = std::clamp(r.x, 0, s.width), top = std::clamp(r.y, 0, s.height);
    const int right = std::clamp(r.x + r.width, left, s.width), bottom = std::clamp(r.y + r.height, top, s.height);
    if (left == 0 && top == 0 && right == s.width && bottom == s.height) return PutSurface(s, strips_);
    // The area's strips in device pixels, moved to its place.
    areaStrips_ = PutImageStrips((right - left) * scale_, (bottom - top) * scale_, maxWords_);
    for (Strip& strip : areaStrips_) {
        strip.x += left * scale_;
        strip.y += top * scale_;
    }
    PutSurface(s, areaStrips_);
}

// The strips' pixels from the surface in whichever form it holds them.
void Presenter::PutSurface(const Surface& s, const std::vector<Strip>& strips) {
    if (s.wide) {
        PutStrips(strips, s.words.data(), s.width, [this](uint32_t rgb) { return format_.ImageWord(rgb); });
        return;
    }
    // Each index's word in the server's format, once.
    uint32_t words[IndexTally::Indices];
    for (uint32_t i = 0; i < IndexTally::Indices; ++i) words[i] = format_.ImageWord(s.colours.table()[i]);
    PutStrips(strips, s.bytes.data(), s.width, [&words](uint8_t i) { return words[i]; });
}

// Each strip's pixels, at the strip's place: strips in device pixels, as PutImageStrips cuts them.
template <typename Pixel, typename Word>
void Presenter::PutStrips(const std::vector<Strip>& strips, const Pixel* pixels, int width, Word word) {
    for (const Strip& strip : strips) {
        // Words of our own visual's format as they are, where the strip's rows lie one after
        // another in the surface (a strip narrower than it, an exposed area's, has them apart).
        if constexpr (sizeof(Pixel) == 4) {
            if (format_.IsNative() && scale_ == 1 && (strip.width == width || strip.height == 1)) {
                Put(strip, reinterpret_cast<const uint32_t*>(pixels) + static_cast<size_t>(strip.y) * width + strip.x);
                continue;
            }
        }
        // Each device pixel takes the surface pixel it lies in.
        const size_t n = static_cast<size_t>(strip.width) * strip.height;
        scratch_.resize(n);
        for (int y = 0; y < strip.height; ++y) {
            const Pixel* row = pixels + static_cast<size_t>((strip.y + y) / scale_) * width;
            uint32_t* out = scratch_.data() + static_cast<size_t>(y) * strip.width;
            if (scale_ == 1) {
                for (int x = 0; x < strip.width; ++x) out[x] = word(row[strip.x + x]);
            } else {
                for (int x = 0; x < strip.width; ++x) out[x] = word(row[(strip.x + x) / scale_]);
            }
        }
        Put(strip, scratch_.data());
    }
}

// One strip, its rows one after another from data.
void Presenter::Put(const Strip& strip, const uint32_t* data) {
    const size_t n = static_cast<size_t>(strip.width) * strip.height;
    xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, target_, gc_, static_cast<uint16_t>(strip.width),
                  static_cast<uint16_t>(strip.height), static_cast<int16_t>(strip.x + area_.x),
                  static_cast<int16_t>(strip.y + area_.y), 0, static_cast<uint8_t>(format_.depth),
                  static_cast<uint32_t>(n * 4), reinterpret_cast<const uint8_t*>(data));
}

}  // namespace x11
