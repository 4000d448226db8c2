// Pixels of a saver surface written into a device's buffer, each as an N x N block, from
// either form of the surface: the same for every output and for the render, so that a scene at scale N is the scene at scale 1 with
// every pixel repeated, exactly.
//   CopyScaled: the rectangle r of the surface (surface pixels, clipped to it) into a buffer of
//     device pixels whose row is stride pixels long; surface pixel (x, y) lands on the block
//     from (x * scale, y * scale) to ((x + 1) * scale - 1, (y + 1) * scale - 1). set is or-ed
//     into every written word (an alpha of 0xFF for formats that carry one).
//   CopyScaledIndices: the same blocks of a surface of bytes, its indices written as they are
//     into a buffer of a byte a device pixel (a surface in words writes nothing).
//   CopyScaledPixels: the same for single pixels, given by their index (y * width + x) as a
//     surface lists its changes: the work follows the changes, not the area around them.
//     Indices past the surface are skipped.
//   ScaledSize: the surface that fills a device area at a scale: its size divided, rounded
//     down (the strip that is left over stays as the device had it); at least 1 x 1.
// Left out: fractional scales (a block is a whole number of device pixels).
#pragma once

#include <cstddef>
#include <cstdint>

struct Surface;

// A rectangle of pixels; its width and height may be 0.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

// The largest block a drawing mode accepts (--scale, from 1): a pixel of the scene as at most
// 8 x 8 device pixels (a 7680-pixel-wide screen at 960 pixels).
constexpr int MaxScale = 8;

void CopyScaled(const Surface& surface, PixelRect r, int scale, uint32_t* device, size_t stride, uint32_t set = 0);

void CopyScaledIndices(const Surface& surface, PixelRect r, int scale, uint8_t* device, size_t stride);

void CopyScaledPixels(const Surface& surface, const uint32_t* indices, size_t count, int scale, uint32_t* device,
                      size_t stride, uint32_t set = 0);

struct ScaledSize {
    int width;
    int height;
};
ScaledSize SurfaceForDevice(int deviceWidth, int deviceHeight, int scale);
