// The compression of a GIF image's pixels (variable-length codes of up to 12 bits, in sub-blocks
// of up to 255 bytes) without giflib, so that the capture can compress a frame in two forms and
// keep the smaller in less time than giflib takes for one. Pure, for the unit tests.
//   The dictionary is an open-addressing table of twice the 4,096 codes, an entry a word, so
//     that it stays in the first-level cache (32 KiB) and is emptied by one fill at a clear.
//   Each code read makes a decoder define one entry and widen its codes when they reach the
//     next power of two, the last code too: the encoder keeps that count the same way, and
//     starts again with a clear code when all 4,096 codes are taken.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace capture {

class GifLzw {
public:
    // Starts an image of indices below 2^bits (bits from 2 to 8: the colour table's size), its
    // bytes (the code size, then the sub-blocks) appended to out.
    void Begin(std::vector<uint8_t>* out, int bits) {
        out_ = out;
        minBits_ = bits;
        clear_ = 1u << bits;
        out_->push_back(static_cast<uint8_t>(bits));
        block_ = 0;
        acc_ = 0;
        accBits_ = 0;
        started_ = false;
        Reset();
        Put(clear_);
    }
    // The next count pixels, row after row.
    void Pixels(const uint8_t* pixels, int count) {
        int x = 0;
        if (!started_ && count > 0) {
            prefix_ = pixels[x++];
            started_ = true;
        }
        uint32_t prefix = prefix_;
        for (; x < count; ++x) {
            const uint32_t key = prefix << 8 | pixels[x];
            uint32_t slot = (key * 2654435761u) >> (32 - SlotBits);
            uint32_t entry;
            while ((entry = table_[slot]) != 0 && entry >> 12 != key) slot = (slot + 1) & (Slots - 1);
            if (entry != 0) {
                prefix = entry & 0xFFF;
                continue;
            }
            Put(prefix);
            table_[slot] = key << 12 | next_;
            Advance();
            if (next_ == MostCodes) {
                Put(clear_);
                Reset();
            }
            prefix = pixels[x];
        }
        prefix_ = prefix;
    }
    // The last code, the end code and the empty sub-block that ends the image.
    void End() {
        if (started_) {
            Put(prefix_);
            Advance();
        }
        Put(clear_ + 1);
        if (accBits_ > 0) Byte(static_cast<uint8_t>(acc_));
        if (block_ != 0) Flush();
        out_->push_back(0);
    }

private:
    static constexpr int SlotBits = 13;
    static constexpr uint32_t Slots = 1u << SlotBits;
    static constexpr uint32_t MostCodes = 4096;

    void Reset() {
        next_ = clear_ + 2;
        width_ = minBits_ + 1;
        std::memset(table_, 0, sizeof table_);
    }
    // What a decoder does after each code it reads.
    void Advance() {
        if (next_ < MostCodes) ++next_;
        if (next_ > (1u << width_) && width_ < 12) ++width_;
    }
    void Put(uint32_t code) {
        acc_ |= static_cast<uint64_t>(code) << accBits_;
        accBits_ += width_;
        while (accBits_ >= 8) {
            Byte(static_cast<uint8_t>(acc_));
            acc_ >>= 8;
            accBits_ -= 8;
        }
    }
    void Byte(uint8_t b) {
        buffer_[block_++] = b;
        if (block_ == 255) Flush();
    }
    void Flush() {
        out_->push_back(static_cast<uint8_t>(block_));
        out_->insert(out_->end(), buffer_, buffer_ + block_);
        block_ = 0;
    }

    std::vector<uint8_t>* out_ = nullptr;
    int minBits_ = 8;
    uint32_t clear_ = 256, next_ = 258;
    int width_ = 9;
    bool started_ = false;
    uint32_t prefix_ = 0;
    uint64_t acc_ = 0;
    int accBits_ = 0;
    uint8_t buffer_[255] = {};
    int block_ = 0;
    // A prefix code (12 bits) and a pixel (8) above the code they make (12), 0 where free: no
    // code below 258 is ever made, so no taken entry is 0.
    uint32_t table_[Slots] = {};
};

}  // namespace capture
