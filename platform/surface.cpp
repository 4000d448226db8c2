// A window's pixel surface (Surface in objects.h), out of line: its size, and the list of changes
// a display host reads.
//   Resize: a black surface of w x h pixels (negative sizes count as 0, a side past MaxSide as
//     MaxSide), every pixel to be shown;
//     nothing queued survives it. False, with an empty 0x0 surface, when the memory cannot be had.
//   ClearToBlack: every pixel black; the list starts afresh, from black (fromBlack).
//   TallyColours: from now on each change's colour is numbered and counted as it is drawn.
//   ClearChanges: the presenter has shown everything; the next change starts a new list.
#include "objects.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include <sys/mman.h>

bool Surface::Resize(int w, int h) {
    w = std::clamp(w, 0, MaxSide);
    h = std::clamp(h, 0, MaxSide);
    pendingCount = 0;
    width = 0;
    height = 0;
    decltype(pixels)().swap(pixels);
    size_t n = static_cast<size_t>(std::max(0, w)) * static_cast<size_t>(std::max(0, h));
    try {
        // A fresh block: zero without being written.
        pixels.resize(n);
        changed.indices_.assign(ChangeListCapacity, 0);
        changed.count_ = 0;
    } catch (const std::exception&) {  // bad_alloc, or length_error past the vector's limit
        decltype(pixels)().swap(pixels);
        return false;
    }
    width = std::max(0, w);
    height = std::max(0, h);
    wholeChanged = true;
    fromBlack = true;
    changed.colours_.Forget();
    return true;
}

namespace {
constexpr size_t HugePage = size_t{2} << 20;
// Blocks below this come from the heap: an icon's or a preview's surface needs no page of its own.
constexpr size_t MappedFrom = HugePage;

size_t MappedLength(size_t bytes) { return (bytes + HugePage - 1) & ~(HugePage - 1); }
}  // namespace

void* AllocateSurfaceBlock(size_t bytes) {
    if (bytes < MappedFrom) {
        void* p = std::calloc(bytes == 0 ? 1 : bytes, 1);
        if (p == nullptr) throw std::bad_alloc();
        return p;
    }
    // Mapped a page longer than needed, then trimmed to a 2 MiB boundary on both ends.
    const size_t length = MappedLength(bytes);
    void* raw = mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t base = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t start = (base + HugePage - 1) & ~(HugePage - 1);
    if (start > base) munmap(raw, start - base);
    munmap(reinterpret_cast<void*>(start + length), base + HugePage - start);
    madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(start);
}

void FreeSurfaceBlock(void* p, size_t bytes) {
    if (p == nullptr) return;
    if (bytes < MappedFrom)
        std::free(p);
    else
        munmap(p, MappedLength(bytes));
}

void Surface::ClearToBlack() {
    // Black since it was last blacked with nothing changed since (the first scene's clearing
    // of a new surface): tens of megabytes on a large screen need no second fill.
    const bool black = fromBlack && changed.count_ == 0 && pendingCount == 0;
    pendingCount = 0;
    if (!black) std::fill(pixels.begin(), pixels.end(), 0);
    changed.count_ = 0;
    changed.colours_.ClearCounts();
    wholeChanged = true;
    fromBlack = true;
}

bool Surface::TallyColours() {
    if (changed.tallied_) return true;
    try {
        changed.colourOf_.assign(ChangeListCapacity, 0);
        changed.colours_.Prepare();
    } catch (const std::exception&) {
        std::vector<uint32_t>().swap(changed.colourOf_);
        return false;
    }
    // Changes listed so far have no colour numbers: show them whole.
    if (changed.count_ != 0) {
        wholeChanged = true;
        fromBlack = false;
    }
    changed.tallied_ = true;
    return true;
}

void Surface::ClearChanges() {
    changed.count_ = 0;
    wholeChanged = false;
    fromBlack = false;
    // Colours keep their numbers from frame to frame; a program of many colours over time
    // starts numbering afresh before the tally fills.
    if (changed.colours_.size() > ChangeList::ColourLimit / 2)
        changed.colours_.Forget();
    else
        changed.colours_.ClearCounts();
}
