// The PNG encoder (png_writer.h).
//   The colours are counted first, stopping at the 257th; the picture is then written a row at a
//     time, so nothing of the size of the picture is held beside it.
//   The palette is in the order the colours are met, top to bottom; the bits a pixel are the
//     fewest of 1, 2, 4 and 8 that hold them. A picture of indices has its colours counted by
//     index (each index one colour), and each row's PNG indices come from its own through a
//     table of 256: the same palette and rows as its words would give.
//   A palette picture of the saver is mostly long runs of black with single pixels between
//     them: its rows go unfiltered (a filter turns one lone pixel into two bytes) through zlib's
//     run-length strategy, which was both the smallest and the quickest measured, well ahead of
//     the default strategy at any level.
//   Pictures of more colours are written as 8-bit RGB with libpng's default filters and level.
//   libpng's errors come back by longjmp into the one function that called setjmp; everything
//     that needs a destructor is made before it and only written through after it.
#include "png_writer.h"

#include "capture_frames.h"
#include "sink.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace render {

namespace {

constexpr size_t PaletteMost = 256;

// True when the 8 words from p are all c: one test for a run's worth of pixels.
inline bool EightAre(const uint32_t* p, uint32_t c) {
    uint32_t differ = 0;
    for (int k = 0; k < 8; ++k) differ |= p[k] ^ c;
    return differ == 0;
}

// The colours of the picture in the order they are met; false past PaletteMost of them.
bool Colours(const uint32_t* p, size_t n, std::vector<uint32_t>& colours, capture::ColourIndex& index) {
    uint32_t last = p[0];
    index.Add(last, 0);
    colours.push_back(last);
    size_t i = 1;
    while (i < n) {
        while (i + 8 <= n && EightAre(p + i, last)) i += 8;
        while (i < n && p[i] == last) ++i;
        if (i == n) break;
        last = p[i++];
        uint8_t found = 0;
        if (index.Find(last, found)) continue;
        if (colours.size() == PaletteMost) return false;
        index.Add(last, static_cast<uint8_t>(colours.size()));
        colours.push_back(last);
    }
    return true;
}

// The same for a picture of indices: the colours met, and each index's place among them.
void IndexColours(const uint8_t* p, size_t n, const uint32_t* table, std::vector<uint32_t>& colours,
                  std::array<uint8_t, 256>& place) {
    std::array<bool, 256> seen{};
    uint8_t last = p[0];
    seen[last] = true;
    place[last] = 0;
    colours.push_back(table[last]);
    size_t i = 1;
    while (i < n) {
        // Eight indices at a time through the runs of one.
        const uint64_t run = 0x0101010101010101ull * last;
        for (uint64_t eight; i + 8 <= n && (std::memcpy(&eight, p + i, 8), eight == run);) i += 8;
        while (i < n && p[i] == last) ++i;
        if (i == n) break;
        last = p[i++];
        if (seen[last]) continue;
        seen[last] = true;
        place[last] = static_cast<uint8_t>(colours.size());
        colours.push_back(table[last]);
    }
}

// One row's palette indices, a byte each.
void IndexRow(const uint32_t* p, int width, const capture::ColourIndex& index, uint8_t* out) {
    uint32_t last = p[0];
    uint8_t at = 0;
    index.Find(last, at);
    int x = 0;
    while (x < width) {
        while (x + 8 <= width && EightAre(p + x, last)) {
            std::memset(out + x, at, 8);
            x += 8;
        }
        while (x < width && p[x] == last) out[x++] = at;
        if (x == width) break;
        last = p[x];
        index.Find(last, at);
    }
}

// Bytes of one index each packed in place into bits pixels a byte, the leftmost pixel highest.
void Pack(uint8_t* row, int width, int bits) {
    const int perByte = 8 / bits;
    for (int x = 0, to = 0; x < width; x += perByte, ++to) {
        uint8_t byte = 0;
        for (int k = 0; k < perByte; ++k)
            byte = static_cast<uint8_t>(byte << bits | (x + k < width ? row[x + k] : 0));
        row[to] = byte;
    }
}

int BitsFor(size_t colours) {
    if (colours <= 2) return 1;
    if (colours <= 4) return 2;
    if (colours <= 16) return 4;
    return 8;
}

struct Output {
    Sink* sink;
    char message[200];
};

void WriteOut(png_structp png, png_bytep data, size_t size) {
    auto* out = static_cast<Output*>(png_get_io_ptr(png));
    // A failed write is the sink's to remember and to tell.
    out->sink->Write(data, size);
}

void Flush(png_structp) {}

[[noreturn]] void Error(png_structp png, png_const_charp message) {
    auto* out = static_cast<Output*>(png_get_error_ptr(png));
    std::snprintf(out->message, sizeof out->message, "%s", message);
    png_longjmp(png, 1);
}

void Warning(png_structp, png_const_charp) {}

// The libpng part. Returns false with the message in out.message.
bool Encode(Output& out, const Picture& picture, const std::vector<uint32_t>& colours, const capture::ColourIndex& index,
            const std::array<uint8_t, 256>& place, bool palette, std::vector<png_color>& table, std::vector<uint8_t>& row) {
    const int width = picture.width, height = picture.height;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &out, Error, Warning);
    if (png == nullptr) {
        std::snprintf(out.message, sizeof out.message, "not enough memory for the PNG writer");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, WriteOut, Flush);
    const int bits = palette ? BitsFor(colours.size()) : 8;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bits,
                 palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette) {
        for (size_t i = 0; i < colours.size(); ++i)
            table[i] = png_color{static_cast<png_byte>(colours[i] >> 16), static_cast<png_byte>(colours[i] >> 8),
                                 static_cast<png_byte>(colours[i])};
        png_set_PLTE(png, info, table.data(), static_cast<int>(colours.size()));
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_strategy(png, Z_RLE);
    }
    png_set_compression_buffer_size(png, size_t{1} << 16);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const size_t start = static_cast<size_t>(y) * static_cast<size_t>(width);
        if (picture.indices != nullptr) {
            const uint8_t* from = picture.indices + start;
            for (int x = 0; x < width; ++x) row[x] = place[from[x]];
            if (bits < 8) Pack(row.data(), width, bits);
            png_write_row(png, row.data());
            continue;
        }
        const uint32_t* p = picture.words + start;
        if (palette) {
            IndexRow(p, width, index, row.data());
            if (bits < 8) Pack(row.data(), width, bits);
        } else {
            for (int x = 0; x < width; ++x) {
                row[3 * x] = static_cast<uint8_t>(p[x] >> 16);
                row[3 * x + 1] = static_cast<uint8_t>(p[x] >> 8);
                row[3 * x + 2] = static_cast<uint8_t>(p[x]);
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WritePng(Sink* out, const uint32_t* pixels, int width, int height, std::string& error) {
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.words = pixels;
    return WritePng(out, picture, error);
}

bool WritePng(Sink* out, const Picture& picture, std::string& error) {
    Output output{out, {}};
    try {
        std::vector<uint32_t> colours;
        colours.reserve(PaletteMost);
        capture::ColourIndex index;
        std::array<uint8_t, 256> place{};
        const size_t n = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
        bool palette = true;
        if (picture.indices != nullptr)
            IndexColours(picture.indices, n, picture.colours, colours, place);
        else
            palette = Colours(picture.words, n, colours, index);
        std::vector<png_color> table(PaletteMost);
        std::vector<uint8_t> row(static_cast<size_t>(picture.width) * 3);
        if (Encode(output, picture, colours, index, place, palette, table, row)) return true;
    } catch (const std::bad_alloc&) {
        std::snprintf(output.message, sizeof output.message, "not enough memory for the PNG writer");
    }
    error = output.message;
    return false;
}

}  // namespace render
