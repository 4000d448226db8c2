// The capture's colour tables: a frame whose colours are all in the global table uses it; one
// with colours outside it carries a local table and still decodes to its exact pixels; one that
// needs more than a GIF frame's 255 colours (one index is transparency) is refused.
#include "platform/render/capture.h"
#include "platform/render/sink.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The encoder's bytes, kept, and read back from the start.
struct Memory final : render::Sink {
    std::vector<uint8_t> bytes;
    size_t at = 0;
    void Write(const uint8_t* data, size_t size) override { bytes.insert(bytes.end(), data, data + size); }
};

int ReadMemory(GifFileType* gif, GifByteType* into, int size) {
    auto* m = static_cast<Memory*>(gif->UserData);
    const size_t n = std::min(static_cast<size_t>(size), m->bytes.size() - m->at);
    std::memcpy(into, m->bytes.data() + m->at, n);
    m->at += n;
    return static_cast<int>(n);
}

// The pictures a viewer composes, one per image (every image here draws over the last).
std::vector<std::vector<uint32_t>> Decode(Memory& memory, std::vector<bool>& local) {
    memory.at = 0;
    int code = 0;
    GifFileType* gif = DGifOpen(&memory, ReadMemory, &code);
    EXPECT_NE(gif, nullptr);
    if (gif == nullptr) return {};
    EXPECT_EQ(DGifSlurp(gif), GIF_OK);
    std::vector<uint32_t> canvas(static_cast<size_t>(gif->SWidth) * gif->SHeight, 0);
    std::vector<std::vector<uint32_t>> pictures;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif, i, &control);
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        local.push_back(image.ImageDesc.ColorMap != nullptr);
        const GifImageDesc& d = image.ImageDesc;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int index = image.RasterBits[y * d.Width + x];
                if (index == control.TransparentColor) continue;
                const GifColorType c = map->Colors[index];
                canvas[static_cast<size_t>(d.Top + y) * gif->SWidth + d.Left + x] =
                    (uint32_t{c.Red} << 16) | (uint32_t{c.Green} << 8) | c.Blue;
            }
        pictures.push_back(canvas);
    }
    DGifCloseFile(gif, &code);
    return pictures;
}

constexpr int W = 40, H = 10;

}  // namespace

TEST(CaptureColours, ColoursOutsideTheTableGoInALocalOne) {
    const std::vector<uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00};
    std::vector<uint32_t> first(W * H, 0x000000), second = first, third = first;
    first[5] = 0xFF0000;
    // 200 colours the table lacks, beside one it has.
    for (int i = 0; i < 200; ++i) second[W + i] = 0x010000u * static_cast<uint32_t>(i) + 0x37;
    second[0] = 0x00FF00;
    third = second;
    third[W * H - 1] = 0xFF0000;  // back to table colours only
    Memory out;
    GifCapture capture;
    bool noMemory = false;
    std::string error;
    ASSERT_TRUE(capture.Begin(&out, W, H, palette, noMemory, error)) << error;
    for (const auto* frame : {&first, &second, &third}) ASSERT_TRUE(capture.Frame(frame->data(), 2, 0, error)) << error;
    ASSERT_TRUE(capture.Finish(error)) << error;

    std::vector<bool> local;
    const auto pictures = Decode(out, local);
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_EQ(pictures[0], first);
    EXPECT_EQ(pictures[1], second);
    EXPECT_EQ(pictures[2], third);
    EXPECT_EQ(local, (std::vector<bool>{false, true, false})) << "a local table only where it is needed";
}

TEST(CaptureColours, AFrameBeyondWhatAGifFrameHoldsIsRefused) {
    std::vector<uint32_t> first(W * H, 0), second = first;
    for (int i = 0; i < 256; ++i) second[i] = 0x000100u * static_cast<uint32_t>(i + 1);
    Memory out;
    GifCapture capture;
    bool noMemory = false;
    std::string error;
    ASSERT_TRUE(capture.Begin(&out, W, H, {0x000000}, noMemory, error)) << error;
    ASSERT_TRUE(capture.Frame(first.data(), 1, 7, error)) << error;
    EXPECT_FALSE(capture.Frame(second.data(), 1, 8, error));
    EXPECT_EQ(error, "the frame of tick 8 holds more than 255 colours, more than a GIF frame can show exactly");
}

// Frames of palette indices, as the surface keeps the saver's, make the very file their words
// make: compared as indices while their numbering holds, and in words from the first frame of
// another numbering, or in words, on.
TEST(CaptureColours, FramesOfIndicesWriteTheFileTheirWordsWrite) {
    const std::vector<uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    std::vector<std::vector<uint32_t>> frames(6, std::vector<uint32_t>(W * H, 0));
    frames[1][3] = frames[1][W + 4] = 0xFF0000;
    frames[2] = frames[1];
    frames[2][W * 5 + 7] = 0x0000FF;
    frames[2][W * 2 + 9] = 0x123456;  // outside the table: a local one
    frames[3] = frames[2];            // nothing changed
    frames[4] = frames[3];
    for (int x = 0; x < W; ++x) frames[4][W * 8 + x] = 0x00FF00;  // the background moves on
    frames[4][W * 2 + 9] = 0;
    frames[5] = frames[4];
    frames[5][0] = 0x0000FF;
    struct Case {
        std::vector<int> numberings;  // of each frame; 0: the frame in words
        const char* why;
    } cases[] = {
        {{1, 1, 1, 1, 1, 1}, "one numbering throughout"},
        {{1, 1, 2, 2, 2, 2}, "another numbering from the third frame"},
        {{1, 1, 1, 1, 1, 9}, "another numbering at the last frame"},
        {{1, 1, 0, 1, 1, 1}, "a frame in words among indices"},
        {{0, 1, 1, 1, 1, 1}, "words first"},
    };
    std::string error;
    bool noMemory = false;
    Memory words;
    GifCapture reference;
    ASSERT_TRUE(reference.Begin(&words, W, H, palette, noMemory, error)) << error;
    for (const auto& frame : frames) ASSERT_TRUE(reference.Frame(frame.data(), 3, 0, error)) << error;
    ASSERT_TRUE(reference.Finish(error)) << error;
    for (const Case& c : cases) {
        // Each numbering's table gives its indices in an order of its own (the colours met from
        // the last pixel of the last frame back, shifted by the numbering).
        std::vector<std::vector<uint32_t>> tables(10, std::vector<uint32_t>(256, 0));
        std::vector<std::vector<uint8_t>> indices(frames.size(), std::vector<uint8_t>(W * H));
        for (int numbering = 1; numbering < 10; ++numbering) {
            std::vector<uint32_t> met;
            for (size_t f = frames.size(); f-- > 0;)
                for (size_t k = W * H; k-- > 0;)
                    if (std::find(met.begin(), met.end(), frames[f][k]) == met.end()) met.push_back(frames[f][k]);
            std::rotate(met.begin(), met.begin() + numbering % met.size(), met.end());
            for (size_t i = 0; i < met.size(); ++i) tables[numbering][i] = met[i];
        }
        Memory out;
        GifCapture capture;
        ASSERT_TRUE(capture.Begin(&out, W, H, palette, noMemory, error)) << error;
        for (size_t f = 0; f < frames.size(); ++f) {
            render::Picture picture;
            picture.width = W;
            picture.height = H;
            const int n = c.numberings[f];
            if (n == 0) {
                picture.words = frames[f].data();
            } else {
                const std::vector<uint32_t>& table = tables[n];
                for (size_t k = 0; k < W * H; ++k)
                    indices[f][k] = static_cast<uint8_t>(std::find(table.begin(), table.end(), frames[f][k]) - table.begin());
                picture.indices = indices[f].data();
                picture.colours = table.data();
                picture.numbering = static_cast<uint32_t>(n);
            }
            ASSERT_TRUE(capture.Frame(picture, 3, 0, error)) << c.why << ": " << error;
        }
        ASSERT_TRUE(capture.Finish(error)) << error;
        EXPECT_EQ(out.bytes, words.bytes) << c.why;
    }
    std::vector<bool> local;
    const auto pictures = Decode(words, local);
    ASSERT_EQ(pictures.size(), frames.size());
    EXPECT_EQ(pictures, frames) << "and they decode to the frames";
    EXPECT_EQ(local, (std::vector<bool>{false, false, true, false, false, false}));
}
