// Surface pixels written into a device buffer as N x N blocks: what every output and the render
// share, so a scene at scale N is the scene at scale 1 with each pixel repeated.
#include "platform/core/objects.h"
#include "platform/core/scaled_copy.h"
#include "surface_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A filler that no expected pixel can equal: at these sizes Numbered leaves the top byte 0, and
// the set bits make it 0xFF. A word that still holds it was not written.
constexpr uint32_t Untouched = 0xDEADBEEFu;

// A w x h surface whose pixel (x, y) is 0x00XXYY07: every pixel different; in bytes, or made
// to take words first.
Surface Numbered(int w, int h, bool wide) {
    Surface s;
    EXPECT_TRUE(s.Resize(w, h));
    if (wide) TakeWords(s);
    EXPECT_EQ(s.wide, wide);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) s.Put(static_cast<size_t>(y) * w + x, 0x010000u * (x + 1) + 0x100u * (y + 1) + 7);
    EXPECT_EQ(s.wide, wide) << "no more than 256 colours";
    return s;
}

// Both forms of each case.
constexpr bool Forms[] = {false, true};

// Each row's first and last index, then every seventh.
std::vector<uint32_t> RowEndsAndMore(uint32_t width, uint32_t height) {
    std::vector<uint32_t> indices;
    for (uint32_t y = 0; y < height; ++y) indices.insert(indices.end(), {y * width, y * width + width - 1});
    for (uint32_t i = 3; i < width * height; i += 7) indices.push_back(i);
    return indices;
}

}  // namespace

TEST(ScaledCopy, EachPixelBecomesABlockAndNothingOutsideTheRectangleIsWritten) {
    struct Case {
        const char* why;
        int width, height;
        PixelRect rect;
        int scale;
        uint32_t set;
    } cases[] = {
        {"scale 1 is a plain copy of the rectangle", 5, 4, {1, 1, 3, 2}, 1, 0},
        {"scale 2: 2x2 blocks", 5, 4, {0, 0, 5, 4}, 2, 0},
        {"scale 3 inside the surface", 6, 5, {2, 1, 3, 3}, 3, 0},
        {"a rectangle over the right and bottom edges is cut to the surface", 4, 3, {2, 1, 10, 10}, 2, 0},
        {"a rectangle over the left and top edges is cut too", 4, 3, {-3, -2, 5, 4}, 3, 0},
        {"an empty rectangle writes nothing", 4, 3, {1, 1, 0, 2}, 2, 0},
        {"a rectangle wholly outside writes nothing", 4, 3, {4, 0, 2, 2}, 2, 0},
        {"the set bits are or-ed into every word", 3, 3, {0, 0, 3, 3}, 2, 0xFF000000u},
        {"the largest scale", 2, 2, {0, 0, 2, 2}, MaxScale, 0},
    };
    for (const Case& c : cases) {
        for (const bool wide : Forms) {
            SCOPED_TRACE(wide ? "words" : "bytes");
            const Surface s = Numbered(c.width, c.height, wide);
            const int n = c.scale;
            // A wider buffer than the scaled surface: rows must follow the stride, not the width.
            const size_t stride = static_cast<size_t>(c.width) * n + 3;
            const size_t rows = static_cast<size_t>(c.height) * n;
            std::vector<uint32_t> device(stride * rows, Untouched);
            CopyScaled(s, c.rect, n, device.data(), stride, c.set);
            int wrong = 0;
            for (size_t Y = 0; Y < rows; ++Y)
                for (size_t X = 0; X < stride; ++X) {
                    const int x = static_cast<int>(X) / n, y = static_cast<int>(Y) / n;
                    const bool inside = X < static_cast<size_t>(c.width) * n && x >= c.rect.x && x < c.rect.x + c.rect.width &&
                                        y >= c.rect.y && y < c.rect.y + c.rect.height;
                    const uint32_t want = inside ? (s.Rgb(static_cast<size_t>(y) * c.width + x) | c.set) : Untouched;
                    wrong += device[Y * stride + X] != want;
                }
            EXPECT_EQ(wrong, 0) << c.why;
        }
    }
}

TEST(ScaledCopy, TwoByTwoBlocksSpelledOut) {
    for (const bool wide : Forms) {
        Surface s;
        ASSERT_TRUE(s.Resize(2, 1));
        if (wide) TakeWords(s);
        PutColours(s, {0x112233u, 0x445566u});
        std::vector<uint32_t> device(8, 0);
        CopyScaled(s, {0, 0, 2, 1}, 2, device.data(), 4);
        const std::vector<uint32_t> want = {0x112233u, 0x112233u, 0x445566u, 0x445566u,
                                            0x112233u, 0x112233u, 0x445566u, 0x445566u};
        EXPECT_EQ(device, want) << (wide ? "words" : "bytes");
    }
}

// A render's picture at a scale keeps the indices: the same blocks as CopyScaled's, of indices,
// whose colours are those CopyScaled writes; a surface in words gives none.
TEST(ScaledCopy, IndicesBecomeBlocksOfIndices) {
    const Surface s = Numbered(5, 4, false);
    for (const int n : {1, 2, 3}) {
        const size_t stride = 5 * n + 2, rows = 4 * static_cast<size_t>(n);
        std::vector<uint8_t> indices(stride * rows, 0xEE);
        std::vector<uint32_t> words(stride * rows, Untouched);
        CopyScaledIndices(s, {1, 0, 3, 4}, n, indices.data(), stride);
        CopyScaled(s, {1, 0, 3, 4}, n, words.data(), stride);
        int wrong = 0;
        for (size_t i = 0; i < indices.size(); ++i)
            wrong += words[i] == Untouched ? indices[i] != 0xEE : s.colours.Rgb(indices[i]) != words[i];
        EXPECT_EQ(wrong, 0) << "scale " << n;
    }
    const Surface wide = Numbered(5, 4, true);
    std::vector<uint8_t> none(20, 0xEE);
    CopyScaledIndices(wide, {0, 0, 5, 4}, 1, none.data(), 5);
    EXPECT_EQ(std::count(none.begin(), none.end(), 0xEE), 20) << "words have no indices to copy";
}

TEST(ScaledCopy, ListedPixelsBecomeBlocksAndNothingElseIsWritten) {
    struct Case {
        const char* why;
        int width, height, scale;
        std::vector<uint32_t> indices;
        uint32_t set;
    } cases[] = {
        {"scale 1: the pixels themselves", 5, 4, 1, {0, 7, 19}, 0},
        {"scale 2: a 2x2 block each, the corners included", 5, 4, 2, {0, 4, 15, 19}, 0},
        {"scale 3, a pixel listed twice", 4, 3, 3, {5, 5, 6}, 0},
        {"an index past the surface is skipped", 3, 2, 2, {1, 6, 0xFFFFFFFFu}, 0},
        {"the set bits are or-ed in", 3, 3, 2, {4}, 0xFF000000u},
        {"nothing listed, nothing written", 3, 3, 2, {}, 0},
        // Every row's first and last pixel, and more between (255 colours, so that the bytes
        // stay bytes).
        {"row ends at scale 1", 15, 17, 1, RowEndsAndMore(15, 17), 0},
        {"row ends at scale 2", 15, 17, 2, RowEndsAndMore(15, 17), 0},
    };
    for (const Case& c : cases) {
        // A buffer row as long as the block row (where a pixel's place is its index at scale
        // 1), and one word longer.
        for (const size_t pad : {0, 1})
        for (const bool wide : Forms) {
            SCOPED_TRACE(std::string(wide ? "words" : "bytes") + (pad ? ", padded rows" : ""));
            const Surface s = Numbered(c.width, c.height, wide);
            const int n = c.scale;
            const size_t stride = static_cast<size_t>(c.width) * n + pad;
            const size_t rows = static_cast<size_t>(c.height) * n;
            std::vector<uint32_t> device(stride * rows, Untouched);
            CopyScaledPixels(s, c.indices.data(), c.indices.size(), n, device.data(), stride, c.set);
            int wrong = 0;
            for (size_t Y = 0; Y < rows; ++Y)
                for (size_t X = 0; X < stride; ++X) {
                    const int x = static_cast<int>(X) / n, y = static_cast<int>(Y) / n;
                    const auto index = static_cast<uint32_t>(y * c.width + x);
                    const bool listed = X < static_cast<size_t>(c.width) * n &&
                                        std::find(c.indices.begin(), c.indices.end(), index) != c.indices.end();
                    const uint32_t want = listed ? (s.Rgb(index) | c.set) : Untouched;
                    wrong += device[Y * stride + X] != want;
                }
            EXPECT_EQ(wrong, 0) << c.why;
        }
    }
}

TEST(ScaledCopy, TheSurfaceForADeviceAreaIsItsSizeDividedRoundedDown) {
    struct Case {
        const char* why;
        int deviceWidth, deviceHeight, scale;
        // Whole-number division, raised to 1 where it gives 0: 801 / 2 is 400 with one device
        // column left over, and 3 / 8 is 0 and becomes 1.
        int width, height;
    } cases[] = {
        {"scale 1 keeps the size", 1920, 1080, 1, 1920, 1080},
        {"scale 2 halves it", 2560, 1600, 2, 1280, 800},
        {"an odd size leaves a strip of the device undrawn", 801, 601, 2, 400, 300},
        {"scale 3", 1920, 1080, 3, 640, 360},
        {"never less than one pixel", 3, 1, 8, 1, 1},
        {"a scale below 1 counts as 1", 100, 50, 0, 100, 50},
    };
    for (const Case& c : cases) {
        const ScaledSize size = SurfaceForDevice(c.deviceWidth, c.deviceHeight, c.scale);
        EXPECT_EQ(size.width, c.width) << c.why;
        EXPECT_EQ(size.height, c.height) << c.why;
    }
}
