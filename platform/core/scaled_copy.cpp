// Surface pixels into device buffers as N x N blocks (scaled_copy.h).
//   CopyScaled: at scale 1 a row is a plain copy; above it each surface row is widened once
//     into the buffer's first row of the block, and the block's other rows copy that row.
//   CopyScaledPixels: each listed pixel's block, row by row.
//   SurfaceForDevice: the device size divided by the scale, at least 1 x 1.
// Left out: clipping to the buffer (the caller's buffer holds the scaled surface).
#include "scaled_copy.h"

#include "objects.h"

#include <algorithm>
#include <cstring>

void CopyScaled(const Surface& surface, PixelRect r, int scale, uint32_t* device, size_t stride, uint32_t set) {
    const int left = std::max(r.x, 0), top = std::max(r.y, 0);
    const int right = std::min(r.x + r.width, surface.width), bottom = std::min(r.y + r.height, surface.height);
    if (right <= left || bottom <= top || scale < 1 || surface.pixels.empty()) return;
    const size_t n = static_cast<size_t>(scale);
    const size_t run = static_cast<size_t>(right - left);
    for (int y = top; y < bottom; ++y) {
        const uint32_t* from = surface.pixels.data() + static_cast<size_t>(y) * surface.width + left;
        uint32_t* first = device + static_cast<size_t>(y) * n * stride + static_cast<size_t>(left) * n;
        if (n == 1) {
            for (size_t x = 0; x < run; ++x) first[x] = from[x] | set;
            continue;
        }
        uint32_t* to = first;
        for (size_t x = 0; x < run; ++x) {
            const uint32_t word = from[x] | set;
            for (size_t k = 0; k < n; ++k) *to++ = word;
        }
        for (size_t k = 1; k < n; ++k) std::memcpy(first + k * stride, first, run * n * sizeof(uint32_t));
    }
}

void CopyScaledPixels(const Surface& surface, const uint32_t* indices, size_t count, int scale, uint32_t* device,
                      size_t stride, uint32_t set) {
    if (scale < 1 || surface.width <= 0) return;
    const auto width = static_cast<uint32_t>(surface.width);
    const size_t total = surface.pixels.size(), n = static_cast<size_t>(scale);
    for (size_t k = 0; k < count; ++k) {
        const uint32_t i = indices[k];
        if (i >= total) continue;
        const uint32_t word = surface.pixels[i] | set;
        uint32_t* block = device + static_cast<size_t>(i / width) * n * stride + static_cast<size_t>(i % width) * n;
        for (size_t row = 0; row < n; ++row, block += stride)
            for (size_t col = 0; col < n; ++col) block[col] = word;
    }
}

ScaledSize SurfaceForDevice(int deviceWidth, int deviceHeight, int scale) {
    scale = std::max(scale, 1);
    return {std::max(deviceWidth / scale, 1), std::max(deviceHeight / scale, 1)};
}
