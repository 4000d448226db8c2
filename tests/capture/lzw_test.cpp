// The capture's own compression of a GIF image, decoded by giflib: the same indices come back
// for every code size, through the widening of the codes and the clear codes of a full
// dictionary, and across calls of any length; runs of one index too, which are taken a code at
// a time, for more indices than keep their runs' codes and across a dictionary filled by runs.
#include "platform/render/gif_lzw.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct Memory {
    std::vector<uint8_t> bytes;
    size_t at = 0;
};

int ReadMemory(GifFileType* gif, GifByteType* into, int size) {
    auto* m = static_cast<Memory*>(gif->UserData);
    const size_t n = std::min(static_cast<size_t>(size), m->bytes.size() - m->at);
    std::memcpy(into, m->bytes.data() + m->at, n);
    m->at += n;
    return static_cast<int>(n);
}

// A GIF of one w x h image of the given indices, the image compressed in calls of step pixels.
std::vector<uint8_t> Gif(const std::vector<uint8_t>& indices, int w, int h, int bits, int step) {
    std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
                              static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8),
                              static_cast<uint8_t>(0xF0 | (bits - 1)), 0, 0};
    for (int i = 0; i < 3 << bits; ++i) g.push_back(static_cast<uint8_t>(i));
    const uint8_t descriptor[] = {0x2C, 0, 0, 0, 0, static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
                                  static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), 0};
    g.insert(g.end(), descriptor, descriptor + sizeof descriptor);
    auto lzw = std::make_unique<capture::GifLzw>();
    lzw->Begin(&g, bits);
    for (size_t at = 0; at < indices.size(); at += static_cast<size_t>(step))
        lzw->Pixels(indices.data() + at, static_cast<int>(std::min(indices.size() - at, static_cast<size_t>(step))));
    lzw->End();
    g.push_back(';');
    return g;
}

}  // namespace

TEST(GifLzw, GiflibDecodesTheSameIndices) {
    struct Case {
        int w, h, bits, step;
        int kind;  // 0: one index, 1: sparse dots on runs, 2: noise (clear codes often), 3: runs of many indices
        const char* why;
    } cases[] = {
        {1, 1, 2, 1, 0, "one pixel"},
        {700, 500, 2, 700, 0, "one long run"},
        {640, 400, 8, 640, 1, "dots on runs, rows a call"},
        {333, 97, 8, 1000, 1, "dots on runs, calls across rows"},
        {300, 200, 8, 300, 2, "noise of eight bits"},
        {211, 173, 4, 7, 2, "noise of four bits, short calls"},
        {513, 3, 2, 513, 2, "noise of two bits"},
        {4096, 2100, 8, 4096, 0, "one run that fills the dictionary"},
        {1000, 900, 8, 1000, 3, "runs of 256 indices, clear codes inside runs"},
        {777, 301, 3, 500, 3, "runs of eight indices, calls across rows"},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Every length up to 300: the last code falls on each edge where the codes widen.
    for (int n = 1; n <= 300; ++n) all.push_back({n, 1, 2, n, 2, "a row of two-bit noise"});
    for (const Case& c : all) {
        std::mt19937 random(static_cast<unsigned>(c.w * 31 + c.kind));
        std::vector<uint8_t> indices(static_cast<size_t>(c.w) * c.h, static_cast<uint8_t>((1 << c.bits) - 2));
        for (auto& i : indices) {
            if (c.kind == 2) i = static_cast<uint8_t>(random() >> 8 & ((1u << c.bits) - 1));
            if (c.kind == 1 && random() % 50 == 0) i = static_cast<uint8_t>(random() % (1u << c.bits));
        }
        for (size_t at = 0; c.kind == 3 && at < indices.size();) {
            const size_t n = std::min<size_t>(1 + random() % 3000, indices.size() - at);
            std::fill_n(indices.begin() + static_cast<long>(at), n, static_cast<uint8_t>(random() % (1u << c.bits)));
            at += n;
        }
        Memory memory{Gif(indices, c.w, c.h, c.bits, c.step)};
        int code = 0;
        GifFileType* gif = DGifOpen(&memory, ReadMemory, &code);
        ASSERT_NE(gif, nullptr) << c.why;
        ASSERT_EQ(DGifSlurp(gif), GIF_OK) << c.why << ": " << GifErrorString(gif->Error);
        ASSERT_EQ(gif->ImageCount, 1) << c.why;
        const std::vector<uint8_t> decoded(gif->SavedImages[0].RasterBits, gif->SavedImages[0].RasterBits + indices.size());
        EXPECT_EQ(decoded, indices) << c.why << ", " << c.w << "x" << c.h;
        DGifCloseFile(gif, &code);
    }
}
