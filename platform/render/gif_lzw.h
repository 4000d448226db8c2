// The compression of a GIF image's pixels (variable-length codes of up to 12 bits, in sub-blocks
// of up to 255 bytes) without giflib, in a fraction of giflib's time on the saver's frames.
// Pure, for the unit tests.
//   The dictionary is an open-addressing table of twice the 4,096 codes, an entry a word, so
//     that it stays in the first-level cache (32 KiB) and is emptied by one fill at a clear.
//   Each code read makes a decoder define one entry and widen its codes when they reach the
//     next power of two, the last code too: the encoder keeps that count the same way, and
//     starts again with a clear code when all 4,096 codes are taken.
//   A frame is mostly long runs of one index (the background, or transparency). The codes of a
//     run of one index are made in order of length, one longer each time, so for a few indices
//     the code of each length is kept: a run after a prefix of that index alone is measured a
//     word at a time and taken a code at a time, the same codes the search pixel by pixel finds.
#pragma once

#include <bit>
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
        for (uint32_t i = 0; i < MostCodes; ++i) {
            runIndex_[i] = i < clear_ ? static_cast<uint16_t>(i) : NoRun;
            runLength_[i] = 1;
        }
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
        while (x < count) {
            const uint8_t pixel = pixels[x];
            if (runIndex_[prefix] == pixel && runSlot_[pixel] >= 0) {
                // The prefix is a run of this pixel's index, which goes on: the codes the
                // greedy search would find, a step per code.
                uint32_t length = runLength_[prefix];
                uint32_t rest = RunLength(pixels + x, count - x, pixel);
                for (;;) {
                    const uint32_t longest = longest_[pixel];
                    const uint16_t* codes = runCodes_[runSlot_[pixel]];
                    if (length + rest <= longest) {
                        prefix = codes[length + rest];
                        x += static_cast<int>(rest);
                        break;
                    }
                    // Up to the longest run with a code, which is written; the next pixel of
                    // the run starts the next code.
                    const uint32_t step = longest - length + 1;
                    x += static_cast<int>(step);
                    rest -= step;
                    Put(codes[longest]);
                    Define(codes[longest], pixel);
                    prefix = pixel;
                    length = 1;
                    // After a clear, the rest goes the plain way until its runs have codes again.
                    if (rest == 0 || runSlot_[pixel] < 0) break;
                }
                continue;
            }
            const uint32_t key = prefix << 8 | pixel;
            uint32_t slot = Hash(key);
            uint32_t entry;
            while ((entry = table_[slot]) != 0 && entry >> 12 != key) slot = (slot + 1) & (Slots - 1);
            ++x;
            if (entry != 0) {
                prefix = entry & 0xFFF;
                continue;
            }
            Put(prefix);
            Define(prefix, pixel);
            prefix = pixel;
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

    static constexpr int RunSlots = 4;
    static constexpr uint16_t NoRun = 256;

    static uint32_t Hash(uint32_t key) { return (key * 2654435761u) >> (32 - SlotBits); }

    // The pixels from p on that are index, at least the first.
    static uint32_t RunLength(const uint8_t* p, int count, uint8_t index) {
        int i = 0;
        if constexpr (std::endian::native == std::endian::little) {
            const uint64_t all = 0x0101010101010101ull * index;
            for (; i + 8 <= count; i += 8) {
                uint64_t word;
                std::memcpy(&word, p + i, 8);
                if (word != all) return static_cast<uint32_t>(i + (std::countr_zero(word ^ all) >> 3));
            }
        }
        while (i < count && p[i] == index) ++i;
        return static_cast<uint32_t>(i);
    }

    void Reset() {
        next_ = clear_ + 2;
        width_ = minBits_ + 1;
        std::memset(table_, 0, sizeof table_);
        std::memset(runSlot_, -1, sizeof runSlot_);
        slotsUsed_ = 0;
    }
    // The code after prefix, for prefix and then pixel, as a decoder defines it when it reads
    // the next code; a clear code once the last is taken.
    void Define(uint32_t prefix, uint8_t pixel) {
        const uint32_t code = next_;
        const uint32_t key = prefix << 8 | pixel;
        uint32_t slot = Hash(key);
        while (table_[slot] != 0) slot = (slot + 1) & (Slots - 1);
        table_[slot] = key << 12 | code;
        runIndex_[code] = NoRun;
        if (runIndex_[prefix] == pixel) {
            // One index longer than the longest run of it so far, since the search is greedy.
            const uint32_t length = runLength_[prefix] + 1u;
            runIndex_[code] = pixel;
            runLength_[code] = static_cast<uint16_t>(length);
            if (length == 2 && runSlot_[pixel] < 0 && slotsUsed_ < RunSlots) {
                runSlot_[pixel] = static_cast<int8_t>(slotsUsed_);
                runCodes_[slotsUsed_++][1] = pixel;
            }
            if (runSlot_[pixel] >= 0) {
                runCodes_[runSlot_[pixel]][length] = static_cast<uint16_t>(code);
                longest_[pixel] = static_cast<uint16_t>(length);
            }
        }
        Advance();
        if (next_ == MostCodes) {
            Put(clear_);
            Reset();
        }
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
    // Runs of one index: for each code, the index it is a run of (NoRun: it is none) and the
    // run's length; for up to RunSlots indices, the code of each length of run up to the
    // longest (longest_), which after a clear is the index itself. An index without a slot
    // goes the plain way.
    uint16_t runIndex_[MostCodes] = {};
    uint16_t runLength_[MostCodes] = {};
    int8_t runSlot_[256] = {};
    int slotsUsed_ = 0;
    uint16_t longest_[256] = {};
    uint16_t runCodes_[RunSlots][MostCodes + 1] = {};
};

}  // namespace capture
