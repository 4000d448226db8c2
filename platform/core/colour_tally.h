// Colours numbered in the order they are first met, each with a count: a surface of words tallies
// the colours of its changes as they are drawn (so that a presenter finds them grouped by colour
// without a pass of its own), and the X11 presenter's grouper tallies a plain list the same way.
// A surface of palette indices needs no numbering: a colour's number is its index (IndexTally).
// No toolkit and no platform call: the unit tests reach it under the sanitizers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ColourTally {
public:
    // limit 0: grows as colours come; otherwise never more than limit colours, and no memory
    // obtained after Prepare (Find answers Full instead).
    explicit ColourTally(uint32_t limit = 0) : limit_(limit) {}
    static constexpr uint32_t Full = 0xFFFFFFFFu;

    // Obtains the storage (throws bad_alloc when it cannot); before it, Find must not be called.
    void Prepare() {
        if (!table_.empty()) return;
        uint32_t colours = limit_ == 0 ? 256 : limit_;
        table_.assign(TableSizeFor(colours), Slot{0, 0});
        rgb_.reserve(colours);
        counts_.reserve(colours);
    }

    // The colour's number, a new one when first met; Full when a limited tally has no room.
    uint32_t Find(uint32_t rgb) {
        const size_t mask = table_.size() - 1;
        for (size_t s = Hash(rgb) & mask;; s = (s + 1) & mask) {
            Slot& slot = table_[s];
            if (slot.idPlusOne == 0) return Add(slot, rgb);
            if (slot.rgb == rgb) return slot.idPlusOne - 1;
        }
    }
    void Count(uint32_t id, uint32_t n) { counts_[id] += n; }

    uint32_t size() const { return static_cast<uint32_t>(rgb_.size()); }
    uint32_t Colour(uint32_t id) const { return rgb_[id]; }
    uint32_t CountOf(uint32_t id) const { return counts_[id]; }
    // What a pixel of the colour holds in a surface of words: the colour itself.
    uint32_t Value(uint32_t id) const { return rgb_[id]; }

    // Counts back to zero; the numbers stay, so a frame of known colours never hashes anew.
    void ClearCounts() {
        for (uint32_t& n : counts_) n = 0;
    }
    // Every colour forgotten (numbers are given afresh from 0).
    void Forget() {
        for (Slot& s : table_) s = Slot{0, 0};
        rgb_.clear();
        counts_.clear();
    }

private:
    struct Slot {
        uint32_t rgb;
        uint32_t idPlusOne;  // 0: free
    };
    // At most half full, so that probes stay short.
    static size_t TableSizeFor(uint32_t colours) {
        size_t n = 16;
        while (n < 2 * size_t{colours}) n *= 2;
        return n;
    }
    static size_t Hash(uint32_t rgb) { return (rgb * 0x9E3779B1u) >> 11; }

    uint32_t Add(Slot& slot, uint32_t rgb) {
        if (limit_ != 0 && rgb_.size() >= limit_) return Full;
        const auto id = static_cast<uint32_t>(rgb_.size());
        slot = Slot{rgb, id + 1};
        rgb_.push_back(rgb);
        counts_.push_back(0);
        if (limit_ == 0 && 2 * rgb_.size() > table_.size()) Grow();
        return id;
    }
    void Grow() {
        table_.assign(table_.size() * 2, Slot{0, 0});
        const size_t mask = table_.size() - 1;
        for (uint32_t id = 0; id < rgb_.size(); ++id) {
            size_t s = Hash(rgb_[id]) & mask;
            while (table_[s].idPlusOne != 0) s = (s + 1) & mask;
            table_[s] = Slot{rgb_[id], id + 1};
        }
    }

    uint32_t limit_;
    std::vector<Slot> table_;
    std::vector<uint32_t> rgb_;
    std::vector<uint32_t> counts_;
};

// The changes of a surface of palette indices counted per index, read as a tally: colour id is
// index id, and that is also what its pixels hold.
struct IndexTally {
    static constexpr uint32_t Indices = 256;
    const uint32_t* colours;  // Indices entries: index to 0x00RRGGBB
    const uint32_t* counts;   // Indices entries: the changes that wrote each index
    uint32_t size() const { return Indices; }
    uint32_t Colour(uint32_t id) const { return colours[id]; }
    uint32_t CountOf(uint32_t id) const { return counts[id]; }
    uint32_t Value(uint32_t id) const { return id; }
};
