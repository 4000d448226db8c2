// A picture of many colours, for a window the saver opens over with Clear Screen off: each pixel
// of up to 3136 x 3136 a colour of its own, far more than 256, and none of them black or a colour
// of the saver's hue palette (each channel from 16 to 239: every hue has a channel at 0 or 255),
// so that the saver's stars and its black stand out. Shared by the window that shows it
// (parent_window) and the screenshot check that looks for it (xwd_check).
#pragma once

#include <cstdint>

// The colour 0x00RRGGBB of pixel (x, y) of the picture.
inline uint32_t Gradient(uint32_t x, uint32_t y) {
    const uint32_t red = 16 + x % 224, green = 16 + y % 224, blue = 16 + x / 224 % 14 * 14 + y / 224 % 14;
    return red << 16 | green << 8 | blue;
}
