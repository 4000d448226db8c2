// The colours of a surface of palette indices: an index (a byte) to its colour 0x00RRGGBB, and a
// colour to its index. No toolkit and no platform call: the unit tests reach it under the
// sanitizers.
//   Index 0 is black, always, so that black is 0 in either form of a surface; the others are
//     given in the order their colours are first asked for, at most 256 in all, and keep their
//     colour until the table is started afresh (Reset). Each colour has one index, so two
//     pixels have the same colour exactly when they have the same index.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class SurfaceColours {
public:
    static constexpr uint32_t Most = 256;
    static constexpr uint32_t Full = 0xFFFFFFFFu;

    SurfaceColours() { Reset(); }

    // Black alone.
    void Reset() {
        keys_.fill(Empty);
        rgb_.fill(0);
        count_ = 0;
        Add(0);
        lastRgb_ = 0;
        lastIndex_ = 0;
    }
    // The colour's index, a new one when first asked for; Full when all 256 are taken.
    uint32_t Find(uint32_t rgb) {
        // The underlay's rows and a galaxy's stars come in runs of one colour.
        if (rgb == lastRgb_) return lastIndex_;
        for (size_t slot = Slot(rgb);; slot = (slot + 1) & (Slots - 1)) {
            if (keys_[slot] == rgb) return Remember(rgb, indexOf_[slot]);
            if (keys_[slot] == Empty) {
                if (count_ == Most) return Full;
                return Remember(rgb, Add(rgb));
            }
        }
    }
    uint32_t size() const { return count_; }
    // Most entries, index order; those not given yet are black.
    const uint32_t* table() const { return rgb_.data(); }
    uint32_t Rgb(uint8_t index) const { return rgb_[index]; }

private:
    static constexpr size_t Slots = 1024;  // four times the colours: a probe or two
    static constexpr uint32_t Empty = 0xFFFFFFFFu;  // no 0x00RRGGBB word is this
    static size_t Slot(uint32_t rgb) { return (rgb * 2654435761u) >> 22; }

    uint32_t Add(uint32_t rgb) {
        size_t slot = Slot(rgb);
        while (keys_[slot] != Empty) slot = (slot + 1) & (Slots - 1);
        keys_[slot] = rgb;
        indexOf_[slot] = static_cast<uint8_t>(count_);
        rgb_[count_] = rgb;
        return count_++;
    }
    uint32_t Remember(uint32_t rgb, uint32_t index) {
        lastRgb_ = rgb;
        lastIndex_ = index;
        return index;
    }

    std::array<uint32_t, Slots> keys_;
    std::array<uint8_t, Slots> indexOf_{};
    std::array<uint32_t, Most> rgb_;
    uint32_t count_ = 0;
    uint32_t lastRgb_ = 0, lastIndex_ = 0;
};
