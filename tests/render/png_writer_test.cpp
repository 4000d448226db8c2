// The PNG encoder: each picture decodes (with libpng, to 8-bit RGB) to exactly its pixels, in a
// palette PNG of the fewest bits that hold its colours, or 8-bit RGB past 256 colours.
#include "platform/render/png_writer.h"
#include "platform/render/sink.h"

#include <png.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

struct Picture {
    int width, height;
    std::vector<uint32_t> pixels;
};

// colours distinct colours (at most one a pixel): black everywhere but at sparse random places,
// and every colour at least once.
Picture Sparse(int width, int height, int colours, unsigned seed) {
    Picture p{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, 0)};
    std::mt19937 random(seed);
    // Distinct for every i below 65,536, and 0 (black) for 0.
    auto colour = [](int i) {
        const auto u = static_cast<uint32_t>(i);
        return (u & 0xFF) << 16 | (u >> 8) << 8 | (u * 53 & 0xFF);
    };
    for (int k = 0; k < width * height / 20; ++k)
        p.pixels[random() % p.pixels.size()] = colour(static_cast<int>(random() % colours));
    const size_t apart = p.pixels.size() / static_cast<size_t>(colours);
    for (int i = 1; i < colours; ++i) p.pixels[static_cast<size_t>(i) * apart] = colour(i);
    return p;
}

// The encoder's bytes, kept.
struct Memory final : render::Sink {
    std::vector<uint8_t> bytes;
    void Write(const uint8_t* data, size_t size) override { bytes.insert(bytes.end(), data, data + size); }
};

struct Decoded {
    int bits = 0, type = -1;
    std::vector<uint32_t> pixels;
};

Decoded Decode(const std::vector<uint8_t>& bytes, int width, int height) {
    Decoded d;
    // IHDR comes first: 8 signature bytes, length and name, width and height, then these two.
    if (bytes.size() > 26) {
        d.bits = bytes[24];
        d.type = bytes[25];
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        ADD_FAILURE() << image.message;
        return d;
    }
    EXPECT_EQ(static_cast<int>(image.width), width);
    EXPECT_EQ(static_cast<int>(image.height), height);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        ADD_FAILURE() << image.message;
        return d;
    }
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        d.pixels.push_back(uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
    return d;
}

}  // namespace

TEST(PngWriter, DecodesToItsPixelsInTheFewestBits) {
    struct Case {
        Picture picture;
        int bits, type;
        const char* why;
    } cases[] = {
        {{1, 1, {0x000000}}, 1, PNG_COLOR_TYPE_PALETTE, "one black pixel"},
        {{1, 1, {0xFFFFFF}}, 1, PNG_COLOR_TYPE_PALETTE, "one white pixel"},
        {Sparse(9, 3, 2, 1), 1, PNG_COLOR_TYPE_PALETTE, "two colours, rows ending inside a byte"},
        {Sparse(13, 5, 3, 2), 2, PNG_COLOR_TYPE_PALETTE, "three colours"},
        {Sparse(7, 11, 16, 3), 4, PNG_COLOR_TYPE_PALETTE, "sixteen colours, an odd width"},
        {Sparse(31, 9, 17, 4), 8, PNG_COLOR_TYPE_PALETTE, "seventeen colours"},
        {Sparse(301, 47, 254, 5), 8, PNG_COLOR_TYPE_PALETTE, "the saver's colours, runs across eight pixels"},
        {Sparse(16, 16, 256, 6), 8, PNG_COLOR_TYPE_PALETTE, "256 colours, each once"},
        {Sparse(40, 20, 257, 7), 8, PNG_COLOR_TYPE_RGB, "257 colours"},
        {Sparse(200, 30, 1000, 8), 8, PNG_COLOR_TYPE_RGB, "many colours"},
    };
    for (const Case& c : cases) {
        Memory out;
        std::string error;
        ASSERT_TRUE(render::WritePng(&out, c.picture.pixels.data(), c.picture.width, c.picture.height, error))
            << c.why << ": " << error;
        const Decoded d = Decode(out.bytes, c.picture.width, c.picture.height);
        EXPECT_EQ(d.bits, c.bits) << c.why;
        EXPECT_EQ(d.type, c.type) << c.why;
        EXPECT_EQ(d.pixels, c.picture.pixels) << c.why;
    }
}

// A picture of palette indices, as the surface keeps the saver's, writes the very file its words
// do: the same palette in the order met, the same rows, whatever order the indices were given in.
TEST(PngWriter, APictureOfIndicesWritesTheFileItsWordsWrite) {
    struct Case {
        Picture picture;
        const char* why;
    } cases[] = {
        {{1, 1, {0x000000}}, "one black pixel"},
        {Sparse(9, 3, 2, 1), "two colours, 1 bit"},
        {Sparse(13, 5, 3, 2), "three colours, 2 bits"},
        {Sparse(7, 11, 16, 3), "sixteen colours, an odd width"},
        {Sparse(301, 47, 254, 5), "the saver's colours, runs across eight pixels"},
        {Sparse(16, 16, 256, 6), "256 colours, each once"},
    };
    for (const Case& c : cases) {
        // Indices given from the last pixel back: an order that is not the one met.
        std::vector<uint32_t> colours(256, 0);
        std::vector<uint8_t> indices(c.picture.pixels.size());
        std::vector<uint32_t> seen;
        for (size_t k = c.picture.pixels.size(); k-- > 0;) {
            const uint32_t rgb = c.picture.pixels[k];
            auto at = std::find(seen.begin(), seen.end(), rgb);
            if (at == seen.end()) at = seen.insert(seen.end(), rgb);
            const auto index = static_cast<uint8_t>(at - seen.begin());
            colours[index] = rgb;
            indices[k] = index;
        }
        render::Picture picture;
        picture.width = c.picture.width;
        picture.height = c.picture.height;
        picture.indices = indices.data();
        picture.colours = colours.data();
        Memory fromWords, fromIndices;
        std::string error;
        ASSERT_TRUE(render::WritePng(&fromWords, c.picture.pixels.data(), c.picture.width, c.picture.height, error));
        ASSERT_TRUE(render::WritePng(&fromIndices, picture, error)) << c.why << ": " << error;
        EXPECT_EQ(fromIndices.bytes, fromWords.bytes) << c.why;
        EXPECT_EQ(Decode(fromIndices.bytes, c.picture.width, c.picture.height).pixels, c.picture.pixels) << c.why;
    }
}
