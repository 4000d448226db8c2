// Surface pixels into device buffers as N x N blocks (scaled_copy.h).
//   CopyScaled: at scale 1 a row is a plain copy; above it each surface row is widened once
//     into the buffer's first row of the block, and the block's other rows copy that row. From
//     bytes, each index goes through a table of the 256 device words made once a call.
//   CopyScaledIndices: the same blocks of the indices themselves.
//   CopyScaledPixels: each listed pixel's block, row by row.
//   SurfaceForDevice: the device size divided by the scale, at least 1 x 1.
// Left out: clipping to the buffer (the caller's buffer holds the scaled surface).
#include "scaled_copy.h"

#include "objects.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The rectangle cut to the surface; false when nothing of it is left.
bool Clip(const Surface& surface, PixelRect r, int scale, PixelRect& clipped) {
    const int left = std::max(r.x, 0), top = std::max(r.y, 0);
    const int right = std::min(r.x + r.width, surface.width), bottom = std::min(r.y + r.height, surface.height);
    clipped = {left, top, right - left, bottom - top};
    return right > left && bottom > top && scale >= 1;
}

// Rows of pixels (width a row) into blocks of device values, each pixel's value by word().
template <typename Out, typename In, typename Word>
void Blocks(const In* pixels, int width, PixelRect r, int scale, Out* device, size_t stride, Word word) {
    const size_t n = static_cast<size_t>(scale);
    const size_t run = static_cast<size_t>(r.width);
    for (int y = r.y; y < r.y + r.height; ++y) {
        const In* from = pixels + static_cast<size_t>(y) * width + r.x;
        Out* first = device + static_cast<size_t>(y) * n * stride + static_cast<size_t>(r.x) * n;
        if (n == 1) {
            for (size_t x = 0; x < run; ++x) first[x] = word(from[x]);
            continue;
        }
        Out* to = first;
        for (size_t x = 0; x < run; ++x) {
            const Out value = word(from[x]);
            for (size_t k = 0; k < n; ++k) *to++ = value;
        }
        for (size_t k = 1; k < n; ++k) std::memcpy(first + k * stride, first, run * n * sizeof(Out));
    }
}

// The device word of each of the 256 indices.
std::array<uint32_t, IndexTally::Indices> DeviceWords(const Surface& surface, uint32_t set) {
    std::array<uint32_t, IndexTally::Indices> words;
    for (uint32_t i = 0; i < words.size(); ++i) words[i] = surface.colours.table()[i] | set;
    return words;
}

}  // namespace

void CopyScaled(const Surface& surface, PixelRect r, int scale, uint32_t* device, size_t stride, uint32_t set) {
    PixelRect c;
    if (!Clip(surface, r, scale, c)) return;
    if (surface.wide) {
        if (surface.words.empty()) return;
        Blocks(surface.words.data(), surface.width, c, scale, device, stride, [set](uint32_t w) { return w | set; });
        return;
    }
    if (surface.bytes.empty()) return;
    const auto words = DeviceWords(surface, set);
    Blocks(surface.bytes.data(), surface.width, c, scale, device, stride, [&words](uint8_t i) { return words[i]; });
}

void CopyScaledIndices(const Surface& surface, PixelRect r, int scale, uint8_t* device, size_t stride) {
    PixelRect c;
    if (surface.wide || surface.bytes.empty() || !Clip(surface, r, scale, c)) return;
    Blocks(surface.bytes.data(), surface.width, c, scale, device, stride, [](uint8_t i) { return i; });
}

void CopyScaledPixels(const Surface& surface, const uint32_t* indices, size_t count, int scale, uint32_t* device,
                      size_t stride, uint32_t set) {
    if (scale < 1 || surface.width <= 0) return;
    const auto width = static_cast<uint32_t>(surface.width);
    const size_t n = static_cast<size_t>(scale);
    const size_t total = static_cast<size_t>(surface.width) * static_cast<size_t>(surface.height);
    // At scale 1 in a buffer as wide as the surface (the common case) a pixel's place is its
    // index, without the division by the width that each pixel's row otherwise costs.
    const bool flat = n == 1 && stride == width;
    const auto put = [&](uint32_t i, uint32_t word) {
        if (flat) {
            device[i] = word;
            return;
        }
        uint32_t* block = device + static_cast<size_t>(i / width) * n * stride + static_cast<size_t>(i % width) * n;
        for (size_t row = 0; row < n; ++row, block += stride)
            for (size_t col = 0; col < n; ++col) block[col] = word;
    };
    if (surface.wide) {
        for (size_t k = 0; k < count; ++k)
            if (indices[k] < total) put(indices[k], surface.words[indices[k]] | set);
        return;
    }
    const auto words = DeviceWords(surface, set);
    for (size_t k = 0; k < count; ++k)
        if (indices[k] < total) put(indices[k], words[surface.bytes[indices[k]]]);
}

ScaledSize SurfaceForDevice(int deviceWidth, int deviceHeight, int scale) {
    scale = std::max(scale, 1);
    return {std::max(deviceWidth / scale, 1), std::max(deviceHeight / scale, 1)};
}
