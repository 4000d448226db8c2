// A surface's pixel memory: whatever the surface held before and whatever its size, a resized
// surface is black in every pixel, its last one included.
#include "platform/core/objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

TEST(Surface, EveryResizeIsBlack) {
    struct Case {
        int width, height;
        const char* why;
    };
    const Case cases[] = {
        {0, 0, "empty"},
        {1, 1, "one pixel"},
        {723, 724, "odd sides"},
        {1920, 1080, "a screen"},
        {1920, 1080, "the same size again: not the last one's pixels"},
        {3840, 2160, "a large screen"},
        {17, 3, "small after large"},
    };
    Surface s;
    for (const Case& c : cases) {
        ASSERT_TRUE(s.Resize(c.width, c.height)) << c.why;
        const size_t n = static_cast<size_t>(c.width) * c.height;
        ASSERT_EQ(s.pixels.size(), n) << c.why;
        EXPECT_TRUE(std::all_of(s.pixels.begin(), s.pixels.end(), [](uint32_t p) { return p == 0; })) << c.why;
        // Drawn all over, first and last pixel included, before the next case resizes it.
        if (n == 0) continue;
        std::fill(s.pixels.begin(), s.pixels.end(), 0x00ABCDEFu);
        s.Queue(c.width - 1, c.height - 1, 0x123456);
        EXPECT_EQ(s.At(c.width - 1, c.height - 1), 0x123456u) << c.why;
    }
}

}  // namespace
