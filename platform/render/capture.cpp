// The GIF capture: frames of the saver window's surface as one animated GIF89a, with giflib.
//   The global colour table is the colours the saver's palettes and the black brush can show
//     (black and the hue entries: fewer than 256), with one more index kept for transparency.
//   The first frame is the whole picture; each later one is only the rectangle that changed
//     since the frame before, drawn over what is shown ("do not dispose"), so a viewer composes
//     exactly the surface of that tick. Its unchanged pixels are written in one of two forms,
//     compressed by gif_lzw.h: all transparent, which wins where most of the picture stays
//     (trails), or those of the last frame's commonest colour (the black background) as
//     themselves and only the rest transparent, which wins where the stars move, since a moved
//     star is then one dot in the background's runs, not two in transparent ones. The form is
//     picked before compressing, by the pixels that break each one's runs, and only it is
//     compressed: on the clips measured the files came out as when both forms were compressed
//     and the smaller kept, to the byte or within 0.2 %.
//   A frame holding a colour outside the global table (a drawing that is no palette index)
//     carries a local table of its own colours; one that needs more than 255 is refused, since
//     a GIF frame could not show it exactly.
//   A delay past the 16-bit field (655.35 s) is carried on by transparent 1x1 frames, up to an
//     hour (capture_frames.h): at most five of them.
//   The picture comes as the surface holds it. Palette indices (a byte a pixel) are compared
//     with the frame before and written as they are, each index's place in the global table
//     looked up once a frame in a table of 256; words from the first frame that comes in words
//     or of another numbering on (the copy of the frames before turned into words then). Each
//     index is one colour, so either form makes the same decisions and the same bytes.
#include "capture.h"

#include "capture_frames.h"
#include "gif_lzw.h"
#include "sink.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

int WriteOut(GifFileType* gif, const GifByteType* data, int size) {
    static_cast<render::Sink*>(gif->UserData)->Write(data, static_cast<size_t>(size));
    return size;
}

// The smallest power of two from 2 to 256 that holds count entries.
int TableSize(size_t count) {
    int size = 2;
    while (static_cast<size_t>(size) < count) size *= 2;
    return size;
}

ColorMapObject* MakeMap(const std::vector<uint32_t>& colours, size_t entries) {
    std::vector<GifColorType> table(static_cast<size_t>(TableSize(entries)), GifColorType{0, 0, 0});
    for (size_t i = 0; i < colours.size(); ++i)
        table[i] = GifColorType{static_cast<GifByteType>(colours[i] >> 16), static_cast<GifByteType>(colours[i] >> 8),
                                static_cast<GifByteType>(colours[i])};
    return GifMakeMapObject(static_cast<int>(table.size()), table.data());
}

using capture::LongestDelayCs;
constexpr size_t MostColours = 255;  // of 256 indices, one is transparency

}  // namespace

GifCapture::~GifCapture() {
    if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
}

bool GifCapture::Failed(const char* what, std::string& error) {
    error = std::string(what) + ": " + (gif_ != nullptr ? GifErrorString(gif_->Error) : "the GIF writer failed");
    return false;
}

bool GifCapture::Begin(render::Sink* out, int width, int height, const std::vector<uint32_t>& colours, bool& noMemory,
                       std::string& error) {
    noMemory = false;
    width_ = width;
    height_ = height;
    colours_.assign(colours.begin(), colours.begin() + static_cast<long>(std::min(colours.size(), MostColours)));
    try {
        previousIndices_.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        line_.resize(static_cast<size_t>(width));
        lzw_ = std::make_unique<capture::GifLzw>();
    } catch (const std::bad_alloc&) {
        noMemory = true;
        error = "not enough memory";
        return false;
    }
    out_ = out;
    for (size_t i = 0; i < colours_.size(); ++i) index_.Add(colours_[i], static_cast<uint8_t>(i));
    int code = 0;
    gif_ = EGifOpen(out, WriteOut, &code);
    if (gif_ == nullptr) {
        error = std::string("the GIF writer failed: ") + GifErrorString(code);
        return false;
    }
    EGifSetGifVersion(gif_, true);
    ColorMapObject* map = MakeMap(colours_, colours_.size() + 1);
    const bool ok = map != nullptr && EGifPutScreenDesc(gif_, width, height, 8, 0, map) == GIF_OK;
    if (map != nullptr) codeBits_ = std::max(map->BitsPerPixel, 2);
    GifFreeMapObject(map);
    if (!ok) return Failed("the GIF header", error);
    // NETSCAPE2.0: loop forever (a count of 0).
    const GifByteType loop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") != GIF_OK || EGifPutExtensionBlock(gif_, 3, loop) != GIF_OK ||
        EGifPutExtensionTrailer(gif_) != GIF_OK)
        return Failed("the loop extension", error);
    return true;
}

bool GifCapture::Control(uint64_t delayCs, int transparentIndex, std::string& error) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = static_cast<int>(delayCs);
    control.TransparentColor = transparentIndex;
    GifByteType bytes[4];
    EGifGCBToExtension(&control, bytes);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, bytes) != GIF_OK) return Failed("a frame", error);
    return true;
}

template <typename Pixel>
bool GifCapture::Image(int x0, int y0, int w, int h, const Pixel* pixels, const Pixel* previous, bool transparent,
                       uint64_t delayCs, uint64_t tick, std::string& error) {
    const Compressed compressed = Compress(x0, y0, w, h, pixels, previous, !transparent);
    if (compressed == Compressed::NoMemory) return Failed("a frame", error);
    const bool written = compressed == Compressed::Missing
                             ? Local(x0, y0, w, h, pixels, previous, transparent, delayCs, tick, error)
                             : Chosen(!transparent, delayCs, error);
    if (!written) return false;
    // The rest of a delay too long for one frame, on frames that change nothing, up to the hour.
    delayCs = std::min(delayCs, capture::LongestShownCs);
    for (uint64_t rest = delayCs > LongestDelayCs ? delayCs - LongestDelayCs : 0; rest > 0;) {
        const uint64_t part = std::min(rest, LongestDelayCs);
        rest -= part;
        if (!Control(part, static_cast<int>(colours_.size()), error)) return false;
        GifPixelType none = static_cast<GifPixelType>(colours_.size());
        if (EGifPutImageDesc(gif_, 0, 0, 1, 1, false, nullptr) != GIF_OK || EGifPutLine(gif_, &none, 1) != GIF_OK)
            return Failed("a frame", error);
    }
    return true;
}

template <typename Pixel>
bool GifCapture::Local(int x0, int y0, int w, int h, const Pixel* pixels, const Pixel* previous, bool transparent,
                       uint64_t delayCs, uint64_t tick, std::string& error) {
    auto at = [&](const Pixel* p, int x, int y) { return p[static_cast<size_t>(y) * width_ + x]; };
    auto shown = [&](int x, int y) { return !transparent || at(pixels, x, y) != at(previous, x, y); };
    auto colour = [&](int x, int y) { return Rgb(at(pixels, x, y)); };

    // The global table, or a local one when a colour is missing from it.
    capture::ColourIndex index;
    for (size_t i = 0; i < colours_.size(); ++i) index.Add(colours_[i], static_cast<uint8_t>(i));
    std::vector<uint32_t> local;
    uint8_t found = 0;
    bool missing = false;
    for (int y = y0; y < y0 + h && !missing; ++y)
        for (int x = x0; x < x0 + w && !missing; ++x)
            missing = shown(x, y) && !index.Find(colour(x, y), found);
    if (missing) {
        index.Clear();
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                if (!shown(x, y) || index.Find(colour(x, y), found)) continue;
                if (local.size() == MostColours) {
                    error = "the frame of tick " + std::to_string(tick) +
                            " holds more than 255 colours, more than a GIF frame can show exactly";
                    return false;
                }
                index.Add(colour(x, y), static_cast<uint8_t>(local.size()));
                local.push_back(colour(x, y));
            }
    }
    const std::vector<uint32_t>& table = missing ? local : colours_;
    const int clear = static_cast<int>(table.size());  // the transparent index
    if (!Control(std::min(delayCs, LongestDelayCs), transparent ? clear : NO_TRANSPARENT_COLOR, error)) return false;
    ColorMapObject* map = missing ? MakeMap(local, local.size() + 1) : nullptr;
    const bool described = EGifPutImageDesc(gif_, x0, y0, w, h, false, map) == GIF_OK;
    GifFreeMapObject(map);
    if (!described) return Failed("a frame", error);
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            uint8_t i = static_cast<uint8_t>(clear);
            if (shown(x, y)) index.Find(colour(x, y), i);
            line_[static_cast<size_t>(x - x0)] = i;
        }
        if (EGifPutLine(gif_, line_.data(), w) != GIF_OK) return Failed("a frame", error);
    }
    return true;
}

template <typename Pixel>
GifCapture::Compressed GifCapture::Compress(int x0, int y0, int w, int h, const Pixel* pixels, const Pixel* previous,
                                            bool first) try {
    auto row = [&](const Pixel* p, int y) { return p + static_cast<size_t>(y) * width_ + x0; };
    // Each form's runs of the unchanged are broken by the pixels it shows: all that changed
    // (transparent), or all but the background's (mixed). The fewer breaks compress smaller.
    // The background is the commonest colour of the frame before, which it nearly always
    // shares; the counts are one pass of compares.
    bool transparent = false;
    if (!first) {
        // The pixel value of the background's colour; -1 (no value of a pixel) when there is no
        // table, or when no index has that colour.
        int64_t background = -1;
        if (!colours_.empty()) {
            if constexpr (sizeof(Pixel) == 4) {
                background = colours_[background_];
            } else {
                for (uint32_t i = 0; i < global_.size() && background < 0; ++i)
                    if (global_[i] == background_) background = i;
            }
        }
        uint64_t changed = 0, kept = 0;
        for (int y = y0; y < y0 + h; ++y) {
            const Pixel* p = row(pixels, y);
            const Pixel* b = row(previous, y);
            for (int x = 0; x < w; ++x) {
                changed += p[x] != b[x];
                kept += static_cast<int64_t>(p[x]) == background;
            }
        }
        transparent = changed < static_cast<uint64_t>(w) * static_cast<uint64_t>(h) - kept;
    }

    bytes_.clear();
    // The image descriptor: its place and size, no table of its own, not interlaced.
    const uint16_t place[4] = {static_cast<uint16_t>(x0), static_cast<uint16_t>(y0), static_cast<uint16_t>(w),
                               static_cast<uint16_t>(h)};
    bytes_.push_back(0x2C);
    for (uint16_t v : place) {
        bytes_.push_back(static_cast<uint8_t>(v));
        bytes_.push_back(static_cast<uint8_t>(v >> 8));
    }
    bytes_.push_back(0);
    lzw_->Begin(&bytes_, codeBits_);
    const auto clear = static_cast<uint8_t>(colours_.size());
    uint8_t* line = line_.data();
    // The colours counted a run at a time, for the next frame's background.
    uint64_t counts[256] = {};
    for (int y = y0; y < y0 + h; ++y) {
        const Pixel* p = row(pixels, y);
        const Pixel* b = row(previous, y);
        Pixel last = p[0];
        uint8_t at = 0;
        if (!Global(last, at)) return Compressed::Missing;
        // What an unchanged pixel of the colour is written as.
        auto unchanged = [&] { return first || (!transparent && at == background_) ? at : clear; };
        uint8_t kept = unchanged();
        int start = 0;
        for (int x = 0; x < w; ++x) {
            if (p[x] != last) {
                counts[at] += static_cast<uint64_t>(x - start);
                start = x;
                last = p[x];
                if (!Global(last, at)) return Compressed::Missing;
                kept = unchanged();
            }
            line[x] = b[x] == last ? kept : at;
        }
        counts[at] += static_cast<uint64_t>(w - start);
        lzw_->Pixels(line, w);
    }
    lzw_->End();
    background_ = static_cast<uint8_t>(std::max_element(counts, counts + 256) - counts);
    return Compressed::Done;
} catch (const std::bad_alloc&) {
    return Compressed::NoMemory;
}

bool GifCapture::Chosen(bool first, uint64_t delayCs, std::string& error) {
    if (!Control(std::min(delayCs, LongestDelayCs), first ? NO_TRANSPARENT_COLOR : static_cast<int>(colours_.size()),
                 error))
        return false;
    out_->Write(bytes_.data(), bytes_.size());
    return true;
}

template <typename Pixel>
bool GifCapture::FrameOf(const Pixel* pixels, Pixel* previous, uint64_t delayCs, uint64_t tick, std::string& error) {
    capture::Rect r{0, 0, width_, height_};
    const bool first = frames_ == 0;
    if (!first) {
        r = capture::ChangedRect(previous, pixels, width_, height_);
        // Nothing changed: one transparent pixel carries the delay.
        if (r.w == 0) r = capture::Rect{0, 0, 1, 1};
    }
    if (!Image(r.x, r.y, r.w, r.h, pixels, previous, !first, delayCs, tick, error)) return false;
    for (int y = r.y; y < r.y + r.h; ++y) {
        const size_t start = static_cast<size_t>(y) * width_ + r.x;
        std::memcpy(previous + start, pixels + start, static_cast<size_t>(r.w) * sizeof(Pixel));
    }
    ++frames_;
    return true;
}

bool GifCapture::ToWords(std::string& error) {
    try {
        previous_.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
    } catch (const std::bad_alloc&) {
        error = "not enough memory for the frames in words";
        return false;
    }
    if (frames_ > 0)
        for (size_t i = 0; i < previous_.size(); ++i) previous_[i] = table_[previousIndices_[i]];
    std::vector<uint8_t>().swap(previousIndices_);
    indices_ = false;
    return true;
}

bool GifCapture::Frame(const render::Picture& picture, uint64_t delayCs, uint64_t tick, std::string& error) {
    if (picture.indices != nullptr && indices_ && (frames_ == 0 || picture.numbering == numbering_)) {
        numbering_ = picture.numbering;
        // The table may have grown since the last frame; what it gave before stays.
        for (uint32_t i = 0; i < table_.size(); ++i) {
            table_[i] = picture.colours[i];
            uint8_t at = 0;
            global_[i] = index_.Find(table_[i], at) ? at : NoGlobal;
        }
        return FrameOf(picture.indices, previousIndices_.data(), delayCs, tick, error);
    }
    if (indices_ && !ToWords(error)) return false;
    if (picture.indices == nullptr) return FrameOf(picture.words, previous_.data(), delayCs, tick, error);
    try {
        words_.resize(previous_.size());
    } catch (const std::bad_alloc&) {
        error = "not enough memory for the frames in words";
        return false;
    }
    for (size_t i = 0; i < words_.size(); ++i) words_[i] = picture.colours[picture.indices[i]];
    return FrameOf(static_cast<const uint32_t*>(words_.data()), previous_.data(), delayCs, tick, error);
}

bool GifCapture::Frame(const uint32_t* pixels, uint64_t delayCs, uint64_t tick, std::string& error) {
    render::Picture picture;
    picture.width = width_;
    picture.height = height_;
    picture.words = pixels;
    return Frame(picture, delayCs, tick, error);
}

bool GifCapture::Finish(std::string& error) {
    int code = 0;
    const int result = EGifCloseFile(gif_, &code);
    gif_ = nullptr;
    if (result != GIF_OK) {
        error = std::string("the end of the GIF: ") + GifErrorString(code);
        return false;
    }
    return true;
}
