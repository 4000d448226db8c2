// The GIF capture of a render (capture.cpp): frames of the saver window's surface written as an
// animated GIF with giflib, into a sink (sink.h).
#pragma once

#include "capture_frames.h"
#include "gif_lzw.h"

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
    // copy of the picture that frames are compared against sets noMemory.
    bool Begin(render::Sink* out, int width, int height, const std::vector<uint32_t>& colours, bool& noMemory,
               std::string& error);
    // One frame, the picture pixels (width x height words 0x00RRGGBB), shown for delayCs
    // hundredths of a second (at most an hour: capture::LongestShownCs). tick names it in a message.
    bool Frame(const uint32_t* pixels, uint64_t delayCs, uint64_t tick, std::string& error);
    // The trailer. False with a reason.
    bool Finish(std::string& error);
    uint64_t Frames() const { return frames_; }

private:
    bool Image(int x, int y, int w, int h, const uint32_t* pixels, bool transparent, uint64_t delayCs,
               uint64_t tick, std::string& error);
    bool Chosen(bool first, uint64_t delayCs, std::string& error);
    bool Local(int x, int y, int w, int h, const uint32_t* pixels, bool transparent, uint64_t delayCs, uint64_t tick,
               std::string& error);
    bool Control(uint64_t delayCs, int transparentIndex, std::string& error);
    bool Failed(const char* what, std::string& error);

    // The frame's image, compressed into bytes_, with its unchanged pixels written in one of
    // two forms: all transparent, or (mixed) those of the rectangle's commonest colour as
    // themselves. Missing when a colour is not in the global table.
    enum class Compressed { Done, Missing, NoMemory };
    Compressed Compress(int x, int y, int w, int h, const uint32_t* pixels, bool first);

    render::Sink* out_ = nullptr;
    GifFileType* gif_ = nullptr;
    std::unique_ptr<capture::GifLzw> lzw_;
    std::vector<uint8_t> bytes_;    // the image compressed
    uint8_t background_ = 0;        // the commonest colour of the last image's rectangle
    capture::ColourIndex index_;    // of the global table
    int codeBits_ = 8;              // the bits of an index into the global table
    int width_ = 0, height_ = 0;
    std::vector<uint32_t> colours_;    // the global table
    std::vector<uint32_t> previous_;   // the picture as the frames so far compose it
    std::vector<uint8_t> line_;        // one row of indices
    uint64_t frames_ = 0;
};
