// The X11 requests a present sends, worked out without a connection (and without Qt), so that
// they are tested on their own, also under the sanitizers.
//   ColourGrouper: the pixels changed since the last present, grouped by their final colour,
//     each group a run of points (point requests through that colour's graphics context), from
//     a surface of words or of palette indices.
//   PointsPerRequest / PutImageStrips: cutting point lists and a whole image so that every
//     request fits the server's maximum request length.
//   ExposedArea: what Exposes asked back, merged, in surface pixels.
//   PixelFormat: 0x00RRGGBB to the pixel value of a 24- or 32-bit TrueColor visual, and back.
#pragma once

#include "../core/colour_tally.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace x11 {

// X11 counts request lengths in 4-byte words. A request longer than 65535 words carries one
// more word of length (BIG-REQUESTS), which the sizes below always leave room for.
constexpr uint32_t PolyPointHeaderWords = 3;  // opcode and length, drawable, graphics context
constexpr uint32_t PutImageHeaderWords = 6;   // opcode and length, drawable, gc, size, place, pad
constexpr uint32_t BigLengthWord = 1;

// Same layout as xcb_point_t, so that a run can be sent as it is.
struct Point {
    int16_t x;
    int16_t y;
};

struct ColourRun {
    uint32_t rgb;    // the final colour of every pixel in the run
    uint32_t first;  // index of the run's first point in points()
    uint32_t count;
    uint32_t value;  // what those pixels hold: the colour, or its palette index
};

// Groups changed pixel indices by their final colour. Place takes the colour numbers the
// surface gave the changes as they were drawn, and makes one pass: each change lands in its
// colour's run only while its pixel still has that colour (a pixel changed twice in a frame
// goes out once, in its final colour). Group numbers a plain list's colours first. Pixels are
// words 0x00RRGGBB (with a ColourTally) or palette indices (with an IndexTally, whose numbers
// are the indices). All storage is kept from one frame to the next, so a frame obtains no
// memory once the largest frame has been seen.
class ColourGrouper {
public:
    void Group(const uint32_t* pixels, int width, const uint32_t* changed, size_t count) {
        tally_.Prepare();
        if (tally_.size() > (1u << 16)) tally_.Forget();  // a bound on colours met over time
        tally_.ClearCounts();
        colourOf_.resize(count);
        for (size_t k = 0; k < count; ++k) {
            if (k + Ahead < count) __builtin_prefetch(pixels + changed[k + Ahead]);
            const uint32_t id = tally_.Find(pixels[changed[k]]);
            tally_.Count(id, 1);
            colourOf_[k] = id;
        }
        Place(pixels, width, changed, colourOf_.data(), count, tally_);
    }
    // Indices into colours (IndexTally::Indices entries).
    void Group(const uint8_t* indices, const uint32_t* colours, int width, const uint32_t* changed, size_t count) {
        indexCounts_.assign(IndexTally::Indices, 0);
        colourOf_.resize(count);
        for (size_t k = 0; k < count; ++k) {
            if (k + Ahead < count) __builtin_prefetch(indices + changed[k + Ahead]);
            const uint8_t index = indices[changed[k]];
            ++indexCounts_[index];
            colourOf_[k] = index;
        }
        Place(indices, width, changed, colourOf_.data(), count, IndexTally{colours, indexCounts_.data()});
    }
    template <typename Pixel, typename Tally>
    void Place(const Pixel* pixels, int width, const uint32_t* changed, const uint32_t* colourOf, size_t count,
               const Tally& colours) {
        runs_.clear();
        points_.resize(count);
        if (count == 0 || width <= 0) return;
        runOf_.resize(colours.size());
        uint32_t next = 0;
        for (uint32_t id = 0; id < colours.size(); ++id) {
            if (colours.CountOf(id) == 0) continue;
            runOf_[id] = static_cast<uint32_t>(runs_.size());
            runs_.push_back(ColourRun{colours.Colour(id), next, 0, colours.Value(id)});
            next += colours.CountOf(id);
        }
        // Row and column by a multiplication and at most one correction instead of a division
        // per point: indices stay below 2^31, where the double quotient is off by at most one.
        const uint32_t w = static_cast<uint32_t>(width);
        const double inverse = 1.0 / w;
        for (size_t k = 0; k < count; ++k) {
            if (k + Ahead < count) __builtin_prefetch(pixels + changed[k + Ahead]);
            ColourRun& r = runs_[runOf_[colourOf[k]]];
            const uint32_t i = changed[k];
            uint32_t y = static_cast<uint32_t>(i * inverse);
            if (y * w > i) --y;
            else if ((y + 1) * w <= i) ++y;
            points_[r.first + r.count] = Point{static_cast<int16_t>(i - y * w), static_cast<int16_t>(y)};
            r.count += pixels[i] == r.value;
        }
    }
    // In the order each colour was first numbered; a run may hold no point (all its changes
    // were overdrawn in another colour).
    const std::vector<ColourRun>& runs() const { return runs_; }
    const std::vector<Point>& points() const { return points_; }

private:
    // The changed pixels lie anywhere in a surface of megabytes: ask for them ahead.
    static constexpr size_t Ahead = 16;

    std::vector<ColourRun> runs_;
    std::vector<Point> points_;
    std::vector<uint32_t> runOf_;
    std::vector<uint32_t> colourOf_;
    std::vector<uint32_t> indexCounts_;
    ColourTally tally_;
};

// The changes a surface (core/objects.h) listed since its last present, grouped from its tally
// when it keeps one, in whichever form its pixels are.
template <typename SurfaceT>
void GroupChanges(ColourGrouper& g, const SurfaceT& s) {
    const auto& c = s.changed;
    if (s.wide && c.tallied())
        g.Place(s.words.data(), s.width, c.data(), c.colourOf(), c.size(), c.colours());
    else if (s.wide)
        g.Group(s.words.data(), s.width, c.data(), c.size());
    else if (c.tallied())
        g.Place(s.bytes.data(), s.width, c.data(), c.colourOf(), c.size(),
                IndexTally{s.colours.table(), c.indexCounts()});
    else
        g.Group(s.bytes.data(), s.colours.table(), s.width, c.data(), c.size());
}

// Points one poly-point request may carry (each point is one word).
constexpr uint32_t PointsPerRequest(uint32_t maxRequestWords) {
    uint32_t overhead = PolyPointHeaderWords + BigLengthWord;
    return maxRequestWords > overhead ? maxRequestWords - overhead : 1;
}

struct Strip {
    int x;
    int y;
    int width;
    int height;
};

// Cuts a width x height image of 32-bit pixels (rows padded to 32 bits, so a row is exactly
// width words) into put-image requests of at most maxRequestWords each: bands of whole rows,
// or, when not even one row fits, pieces of a row.
inline std::vector<Strip> PutImageStrips(int width, int height, uint32_t maxRequestWords) {
    std::vector<Strip> strips;
    if (width <= 0 || height <= 0) return strips;
    uint32_t overhead = PutImageHeaderWords + BigLengthWord;
    uint32_t room = maxRequestWords > overhead ? maxRequestWords - overhead : 1;
    uint32_t rows = room / static_cast<uint32_t>(width);
    if (rows >= 1) {
        int band = static_cast<int>(std::min<uint32_t>(rows, static_cast<uint32_t>(height)));
        for (int y = 0; y < height; y += band) strips.push_back({0, y, width, std::min(band, height - y)});
    } else {
        int piece = static_cast<int>(room);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; x += piece) strips.push_back({x, y, std::min(piece, width - x), 1});
    }
    return strips;
}

// A rectangle of a surface, in its pixels.
struct SurfaceRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The parts of a window that Exposes ask to be drawn again, in surface pixels, gathered until
// they are sent: a rectangle that overlaps or touches one already there is merged with it into
// the box around both, and past RectsCap all of them become one box, so that a storm of
// Exposes (a parent under many windows, a resize after another) costs one put of what it
// covers, never one of the whole surface per event.
class ExposedArea {
public:
    static constexpr size_t RectsCap = 16;

    // An exposed rectangle of the window, in device pixels: the surface pixels it touches, for a
    // surface of surfaceWidth x surfaceHeight placed at (originX, originY) in the window, each
    // of its pixels a scale x scale block. Nothing for a rectangle outside the surface.
    void Add(int x, int y, int width, int height, int originX, int originY, int scale, int surfaceWidth,
             int surfaceHeight) {
        scale = std::max(scale, 1);
        const long left = std::max<long>(0, FloorDiv(long{x} - originX, scale));
        const long top = std::max<long>(0, FloorDiv(long{y} - originY, scale));
        const long right = std::min<long>(surfaceWidth, -FloorDiv(-(long{x} + width - originX), scale));
        const long bottom = std::min<long>(surfaceHeight, -FloorDiv(-(long{y} + height - originY), scale));
        if (width <= 0 || height <= 0 || left >= right || top >= bottom) return;
        SurfaceRect add{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                        static_cast<int>(bottom - top)};
        // Each merge can make the box meet others: until none is met.
        for (bool merged = true; merged;) {
            merged = false;
            for (size_t i = 0; i < rects_.size(); ++i) {
                if (!Meet(rects_[i], add)) continue;
                add = Around(rects_[i], add);
                rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(i));
                merged = true;
                break;
            }
        }
        rects_.push_back(add);
        if (rects_.size() > RectsCap) {
            SurfaceRect all = rects_.front();
            for (const SurfaceRect& r : rects_) all = Around(all, r);
            rects_.assign(1, all);
        }
    }
    bool empty() const { return rects_.empty(); }
    const std::vector<SurfaceRect>& rects() const { return rects_; }
    void Clear() { rects_.clear(); }

private:
    static long FloorDiv(long a, long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
    // Overlapping or side by side: their box covers little that neither does.
    static bool Meet(const SurfaceRect& a, const SurfaceRect& b) {
        return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
    }
    static SurfaceRect Around(const SurfaceRect& a, const SurfaceRect& b) {
        const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
        const int right = std::max(a.x + a.width, b.x + b.width), bottom = std::max(a.y + a.height, b.y + b.height);
        return {left, top, right - left, bottom - top};
    }

    std::vector<SurfaceRect> rects_;
};

// What the server's visual and pixmap format say a pixel looks like.
struct PixelFormat {
    bool trueColor = false;
    int depth = 0;
    int bitsPerPixel = 0;
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
    bool imageMsbFirst = false;  // the server's image byte order

    // Empty when supported; else one line saying what the display offers.
    std::string Check() const {
        auto eightBits = [](uint32_t m) { return m != 0 && std::popcount(m) == 8 && (m >> std::countr_zero(m)) == 0xFF; };
        if (!trueColor || (depth != 24 && depth != 32) || bitsPerPixel != 32 || !eightBits(redMask) ||
            !eightBits(greenMask) || !eightBits(blueMask) || (redMask & greenMask) || (redMask & blueMask) ||
            (greenMask & blueMask))
            return "the display's pixel format is not supported (depth " + std::to_string(depth) + ", " +
                   std::to_string(bitsPerPixel) + " bits per pixel" + (trueColor ? "" : ", not TrueColor") +
                   "); a 24- or 32-bit TrueColor visual is needed";
        return {};
    }
    // The value 0x00RRGGBB has on this visual as it is: image data can then be sent unchanged.
    bool IsNative() const {
        return redMask == 0xFF0000u && greenMask == 0xFF00u && blueMask == 0xFFu && depth == 24 && !SwapsImageBytes();
    }
    bool SwapsImageBytes() const { return imageMsbFirst != (std::endian::native == std::endian::big); }
    // The word to put in image data for a colour: the pixel value in the server's byte order.
    uint32_t ImageWord(uint32_t rgb) const {
        uint32_t v = Convert(rgb);
        return SwapsImageBytes() ? __builtin_bswap32(v) : v;
    }
    // The colour 0x00RRGGBB of a word of image data the server sent (ImageWord's inverse);
    // alpha and any other bits outside the colour masks are left out.
    uint32_t Rgb(uint32_t imageWord) const {
        const uint32_t v = SwapsImageBytes() ? __builtin_bswap32(imageWord) : imageWord;
        return (((v & redMask) >> std::countr_zero(redMask)) << 16) |
               (((v & greenMask) >> std::countr_zero(greenMask)) << 8) | ((v & blueMask) >> std::countr_zero(blueMask));
    }
    uint32_t Convert(uint32_t rgb) const {
        uint32_t v = (((rgb >> 16) & 0xFF) << std::countr_zero(redMask)) |
                     (((rgb >> 8) & 0xFF) << std::countr_zero(greenMask)) | ((rgb & 0xFF) << std::countr_zero(blueMask));
        // On a 32-bit visual the bits outside the colour masks are alpha: opaque.
        if (depth == 32) v |= ~(redMask | greenMask | blueMask);
        return v;
    }
};

}  // namespace x11
