// The capture's colour tables: a frame whose colours are all in the global table uses it; one
// with colours outside it carries a local table and still decodes to its exact pixels; one that
// needs more than a GIF frame's 255 colours (one index is transparency) is refused.
#include "platform/render/capture.h"
#include "platform/render/sink.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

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
