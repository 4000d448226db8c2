// The pure parts of the GIF capture and of the render's progress line, without Qt or giflib, so
// that the unit tests and the sanitizers reach them: the frame delays, the rectangle a frame
// changed, the colour lookup, the progress text.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace capture {

// A GIF frame's delay field holds 655.35 s; a longer delay is carried on by frames that change
// nothing (capture.cpp), and only up to an hour, so that a huge --every times a long period
// costs at most five such frames (some 100 bytes), never one per 655 s of it.
constexpr uint64_t LongestDelayCs = 65535;
constexpr uint64_t LongestShownCs = 360000;

// GIF delays are whole hundredths of a second; a frame's true length (K ticks of P ms) rarely
// is. Each delay is what brings the total shown up to the total owed, so long runs keep their
// pace and no frame is ever more than 10 ms early or late. A frame owed more than an hour is
// shown for an hour, and the rest is not carried on to the next.
class FrameDelays {
public:
    explicit FrameDelays(uint64_t frameMs) : frameMs_(frameMs) {}
    uint64_t Next() {
        owedMs_ += frameMs_;
        uint64_t delay = owedMs_ / 10 - shownCs_;
        if (delay > LongestShownCs) {
            delay = LongestShownCs;
            owedMs_ = (shownCs_ + delay) * 10;
        }
        shownCs_ += delay;
        return delay;
    }

private:
    uint64_t frameMs_;
    uint64_t owedMs_ = 0;
    uint64_t shownCs_ = 0;
};

// The smallest rectangle holding every pixel of now that differs from before; empty (w == 0)
// when none does.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Pixels are words 0x00RRGGBB, or palette indices of one numbering (equal exactly when their
// colours are).
template <typename Pixel>
Rect ChangedRect(const Pixel* before, const Pixel* now, int width, int height) {
    const size_t rowBytes = static_cast<size_t>(width) * sizeof(Pixel);
    int top = 0, bottom = height - 1;
    auto row = [&](const Pixel* p, int y) { return p + static_cast<size_t>(y) * width; };
    while (top < height && std::memcmp(row(before, top), row(now, top), rowBytes) == 0) ++top;
    if (top == height) return {};
    while (std::memcmp(row(before, bottom), row(now, bottom), rowBytes) == 0) --bottom;
    int left = width, right = -1;
    for (int y = top; y <= bottom; ++y) {
        const Pixel* b = row(before, y);
        const Pixel* n = row(now, y);
        for (int x = 0; x < left; ++x)
            if (b[x] != n[x]) {
                left = x;
                break;
            }
        for (int x = width - 1; x > right; --x)
            if (b[x] != n[x]) {
                right = x;
                break;
            }
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

// Colour (0x00RRGGBB) to table index, for at most 256 colours: open addressing in a table four
// times that size, so a lookup is a multiply and a probe or two.
class ColourIndex {
public:
    ColourIndex() { keys_.fill(Empty); }
    void Clear() { keys_.fill(Empty); }
    void Add(uint32_t rgb, uint8_t index) {
        size_t slot = Slot(rgb);
        while (keys_[slot] != Empty && keys_[slot] != rgb) slot = (slot + 1) & (Size - 1);
        keys_[slot] = rgb;
        values_[slot] = index;
    }
    // False when the colour is not in the table.
    bool Find(uint32_t rgb, uint8_t& index) const {
        for (size_t slot = Slot(rgb);; slot = (slot + 1) & (Size - 1)) {
            if (keys_[slot] == rgb) {
                index = values_[slot];
                return true;
            }
            if (keys_[slot] == Empty) return false;
        }
    }

private:
    static constexpr size_t Size = 1024;
    static constexpr uint32_t Empty = 0xFFFFFFFFu;  // no 0x00RRGGBB word is this
    static size_t Slot(uint32_t rgb) { return (rgb * 2654435761u) >> 22; }
    std::array<uint32_t, Size> keys_;
    std::array<uint8_t, Size> values_{};
};

// m:ss, or h:mm:ss from an hour on.
inline std::string Clock(uint64_t seconds) {
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                      static_cast<unsigned long long>(seconds % 60));
    return text;
}

// Whether the progress line is written at this time of the render: from a second on (a shorter
// render says nothing) and at most five times a second. The first line comes at one second.
inline bool ProgressDue(double elapsedSeconds, double lastWrittenSeconds) {
    return elapsedSeconds >= 1.0 && elapsedSeconds - lastWrittenSeconds >= 0.2;
}

// The progress line of a long render: ticks done of the total, frames written (a GIF only),
// the time so far and the time left at the pace so far.
inline std::string ProgressLine(uint64_t ticksDone, uint64_t ticksTotal, bool gif, uint64_t frames,
                                double elapsedSeconds) {
    std::string line = "cosmoria: tick " + std::to_string(ticksDone) + " of " + std::to_string(ticksTotal);
    if (gif) line += ", " + std::to_string(frames) + (frames == 1 ? " frame" : " frames") + " written";
    line += ", " + Clock(static_cast<uint64_t>(elapsedSeconds)) + " elapsed";
    if (ticksDone > 0 && ticksDone <= ticksTotal) {
        const double left = elapsedSeconds * static_cast<double>(ticksTotal - ticksDone) / static_cast<double>(ticksDone);
        line += ", about " + Clock(static_cast<uint64_t>(left + 0.5)) + " left";
    }
    return line;
}

}  // namespace capture
