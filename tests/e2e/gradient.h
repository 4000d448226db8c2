// A picture of many colours, for a window the saver opens over with Clear Screen off: each pixel
// of up to 4096 x 4096 a colour of its own, far more than 256. Shared by the window that shows
// it (parent_window) and the screenshot check that looks for it (xwd_check).
#pragma once

#include <cstdint>

// The colour 0x00RRGGBB of pixel (x, y) of the picture.
inline uint32_t Gradient(uint32_t x, uint32_t y) {
    return (x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x >> 8) & 0xF) << 4 | ((y >> 8) & 0xF);
}
