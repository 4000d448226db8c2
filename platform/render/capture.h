// The GIF capture of a render (capture.cpp): frames of the saver window's surface written as an
// animated GIF with giflib, into a sink (sink.h).
#pragma once

#include "capture_frames.h"
#include "gif_lzw.h"
#include "picture.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct GifFileType;

namespace render {
class Sink;
}

class GifCapture {
public:
    GifCapture() = default;
    GifCapture(const GifCapture&) = delete;
    GifCapture& operator=(const GifCapture&) = delete;
    ~GifCapture();

    // Writes the header, the global colour table (colours, at most 255 of them: one index stays
    // for transparency) and the loop extension. False with a reason; a failure to obtain the
    // copy of the picture that frames of indices are compared against (a byte a pixel) sets
    // noMemory.
    bool Begin(render::Sink* out, int width, int height, const std::vector<uint32_t>& colours, bool& noMemory,
               std::string& error);
    // One frame, the picture (width x height), shown for delayCs hundredths of a second (at most an
    // hour: capture::LongestShownCs). tick names it in a message. Frames of indices of one numbering are compared and written as
    // indices; from the first frame in words or of another numbering on, the clip is worked
    // on in words (their copy is obtained then), which write the same bytes.
    bool Frame(const render::Picture& picture, uint64_t delayCs, uint64_t tick, std::string& error);
    // A picture of width x height words 0x00RRGGBB.
    bool Frame(const uint32_t* pixels, uint64_t delayCs, uint64_t tick, std::string& error);
    // The trailer. False with a reason.
    bool Finish(std::string& error);
    uint64_t Frames() const { return frames_; }

private:
    template <typename Pixel>
    bool FrameOf(const Pixel* pixels, Pixel* previous, uint64_t delayCs, uint64_t tick, std::string& error);
    template <typename Pixel>
    bool Image(int x, int y, int w, int h, const Pixel* pixels, const Pixel* previous, bool transparent,
               uint64_t delayCs, uint64_t tick, std::string& error);
    bool Chosen(bool first, uint64_t delayCs, std::string& error);
    template <typename Pixel>
    bool Local(int x, int y, int w, int h, const Pixel* pixels, const Pixel* previous, bool transparent,
               uint64_t delayCs, uint64_t tick, std::string& error);
    bool Control(uint64_t delayCs, int transparentIndex, std::string& error);
    bool Failed(const char* what, std::string& error);
    // From indices to words: the copy of the frames so far in words; false without the memory.
    bool ToWords(std::string& error);

    // The frame's image, compressed into bytes_, with its unchanged pixels written in one of
    // two forms: all transparent, or (mixed) those of the rectangle's commonest colour as
    // themselves. Missing when a colour is not in the global table.
    enum class Compressed { Done, Missing, NoMemory };
    template <typename Pixel>
    Compressed Compress(int x, int y, int w, int h, const Pixel* pixels, const Pixel* previous, bool first);

    // The index of a pixel's colour in the global table; false when it has none there.
    bool Global(uint32_t rgb, uint8_t& at) const { return index_.Find(rgb, at); }
    bool Global(uint8_t index, uint8_t& at) const {
        at = static_cast<uint8_t>(global_[index]);
        return global_[index] != NoGlobal;
    }
    uint32_t Rgb(uint32_t rgb) const { return rgb; }
    uint32_t Rgb(uint8_t index) const { return table_[index]; }

    render::Sink* out_ = nullptr;
    GifFileType* gif_ = nullptr;
    std::unique_ptr<capture::GifLzw> lzw_;
    std::vector<uint8_t> bytes_;    // the image compressed
    uint8_t background_ = 0;        // the commonest colour of the last image's rectangle
    capture::ColourIndex index_;    // of the global table
    int codeBits_ = 8;              // the bits of an index into the global table
    int width_ = 0, height_ = 0;
    std::vector<uint32_t> colours_;  // the global table
    // The picture as the frames so far compose it: indices of the frames' numbering while they
    // come in it, else words.
    bool indices_ = true;
    uint32_t numbering_ = 0;
    std::vector<uint8_t> previousIndices_;
    std::vector<uint32_t> previous_;
    std::vector<uint32_t> words_;  // a frame of indices as words, once the clip is in words
    // The colours of the indices, and their places in the global table (NoGlobal: none).
    static constexpr uint16_t NoGlobal = 256;
    std::array<uint32_t, 256> table_{};
    std::array<uint16_t, 256> global_{};
    std::vector<uint8_t> line_;  // one row of indices
    uint64_t frames_ = 0;
};
