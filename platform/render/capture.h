// The GIF capture of a render (capture.cpp): frames of the saver window's surface written as an
// animated GIF with giflib.
#pragma once

#include "capture_frames.h"
#include "gif_lzw.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QIODevice;
struct GifFileType;

class GifCapture {
public:
    GifCapture() = default;
    GifCapture(const GifCapture&) = delete;
    GifCapture& operator=(const GifCapture&) = delete;
    ~GifCapture();

    // Writes the header, the global colour table (colours, at most 255 of them: one index stays
    // for transparency) and the loop extension. False with a reason; a failure to obtain the
    // copy of the picture that frames are compared against sets noMemory.
    bool Begin(QIODevice* out, int width, int height, const std::vector<uint32_t>& colours, bool& noMemory,
               std::string& error);
    // One frame, the picture pixels (width x height words 0x00RRGGBB), shown for delayCs
    // hundredths of a second. tick names it in a message.
    bool Frame(const uint32_t* pixels, uint64_t delayCs, uint64_t tick, std::string& error);
    // The trailer. False with a reason.
    bool Finish(std::string& error);
    uint64_t Frames() const { return frames_; }

private:
    bool Image(int x, int y, int w, int h, const uint32_t* pixels, bool transparent, uint64_t delayCs,
               uint64_t tick, std::string& error);
    bool Chosen(int x, int y, int w, int h, const uint32_t* pixels, bool first, uint64_t delayCs, std::string& error);
    bool Local(int x, int y, int w, int h, const uint32_t* pixels, bool transparent, uint64_t delayCs, uint64_t tick,
               std::string& error);
    bool Control(uint64_t delayCs, int transparentIndex, std::string& error);
    bool Failed(const char* what, std::string& error);

    // A frame's image as one form writes it, compressed into memory: the unchanged pixels
    // transparent, or (mixed) those of the commonest colour as themselves.
    struct Form {
        std::unique_ptr<capture::GifLzw> lzw;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> line;
        uint8_t commonest = 0;  // the commonest colour of the rectangle written
    };
    bool Compress(Form& form, bool mixed, int x, int y, int w, int h, const uint32_t* pixels, bool first);

    QIODevice* out_ = nullptr;
    GifFileType* gif_ = nullptr;
    Form forms_[2];                 // transparent, mixed
    capture::ColourIndex index_;    // of the global table
    uint8_t background_ = 0;        // the commonest colour of the last frame's rectangle
    int codeBits_ = 8;              // the bits of an index into the global table
    int width_ = 0, height_ = 0;
    std::vector<uint32_t> colours_;    // the global table
    std::vector<uint32_t> previous_;   // the picture as the frames so far compose it
    std::vector<uint8_t> line_;        // one row of indices
    uint64_t frames_ = 0;
};
