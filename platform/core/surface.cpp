// A window's pixel surface (Surface in objects.h), out of line: its size, its two forms, and the
// list of changes a display host reads.
//   Resize: a black surface of w x h pixels (negative sizes count as 0, a side past MaxSide as
//     MaxSide) of bytes, its colours black alone, every pixel to be shown; black as the system
//     gives zeroed memory, not written; nothing queued survives it. False, with an empty 0x0
//     surface, when the memory cannot be had.
//   UseHugePages: the whole 2 MiB blocks within the pixels in huge pages (asked of the kernel;
//     it may refuse); now: the pages already taken made huge at once, where the kernel can.
//     Once a surface, until it is resized. Pixels of a megabyte or more have blocks of their
//     own (MapZeroedBlocks: mapped with a block to spare, its unaligned ends unmapped), so that
//     all of them can be.
//   To words, when a 257th colour is drawn: the words made from the bytes through the table
//     (black pixels left as the zeroed memory has them), the queued writes turned into
//     colours too, the bytes let go, and the surface shown whole (its list's colour numbers
//     were indices). No memory for the words: the surface stays in bytes and the colour is
//     drawn black.
//   Back to bytes, on a black fill of everything while in words: new zeroed bytes and a new
//     table, the words let go; no memory for the bytes: the words are blacked instead.
//   ClearToBlack: every pixel black, an underlay not yet laid dropped; the list starts afresh,
//     from black (fromBlack).
//   Fill: a rectangle in one colour (its value worked out once), shown whole.
//   The underlay, laid by the first flush: what it wrote is shown whole (those pixels are in
//     no list); a Resize drops it.
//   TallyColours: from now on each change's colour is numbered and counted as it is drawn.
//   ClearChanges: the presenter has shown everything; the next change starts a new list.
#include "objects.h"
#include "testing.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <sys/mman.h>


bool Surface::Resize(int w, int h) {
    w = std::clamp(w, 0, MaxSide);
    h = std::clamp(h, 0, MaxSide);
    pendingCount = 0;
    underlay = nullptr;
    width = 0;
    height = 0;
    ZeroedBytes().swap(bytes);
    ZeroedWords().swap(words);
    wide = false;
    colours.Reset();
    ++numbering;
    size_t n = static_cast<size_t>(std::max(0, w)) * static_cast<size_t>(std::max(0, h));
    try {
        bytes.reserve(n);
        ZeroedWords(ChangeListCapacity).swap(changed.indices_);
        changed.count_ = 0;
    } catch (const std::exception&) {  // bad_alloc, or length_error past the vector's limit
        ZeroedBytes().swap(bytes);
        return false;
    }
    width = std::max(0, w);
    height = std::max(0, h);
    // Black as allocated: no write, so no page is taken before something is drawn on it, and
    // the first star comes without two passes over the whole surface before it.
    bytes.resize(n);
    hugePagesAsked = false;
    wholeChanged = true;
    fromBlack = true;
    changed.colours_.Forget();
    changed.indexCounts_.fill(0);
    return true;
}

namespace {
// The kernel's MADV_COLLAPSE (Linux 6.1), which the C library's headers here do not name yet.
#ifdef MADV_COLLAPSE
constexpr int CollapseAdvice = MADV_COLLAPSE;
#else
constexpr int CollapseAdvice = 25;
#endif
}  // namespace

void* MapZeroedBlocks(size_t bytes) {
    const size_t size = BlockBytes(bytes);
    // One block more than asked, then what lies before the first boundary and after the last
    // block given back.
    void* mapped = mmap(nullptr, size + HugeBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto at = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t start = (at + HugeBlock - 1) & ~(HugeBlock - 1);
    if (start > at) munmap(mapped, start - at);
    if (at + HugeBlock > start) munmap(reinterpret_cast<void*>(start + size), at + HugeBlock - start);
    return reinterpret_cast<void*>(start);
}

void UnmapZeroedBlocks(void* p, size_t bytes) { munmap(p, BlockBytes(bytes)); }

void Surface::UseHugePages(bool now) {
    if (hugePagesAsked) return;
    hugePagesAsked = true;
    const size_t huge = HugeBlock;
    const auto* first = wide ? reinterpret_cast<const char*>(words.data()) : reinterpret_cast<const char*>(bytes.data());
    size_t size = wide ? words.size() * sizeof(uint32_t) : bytes.size();
    // Memory of whole blocks is the surface's to its last block's end.
    if (size >= BlocksFrom) size = BlockBytes(size);
    const uintptr_t start = (reinterpret_cast<uintptr_t>(first) + huge - 1) & ~(huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(first + size)) & ~(huge - 1);
    if (end <= start) return;
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    // Kernels before 6.1 refuse it; the pages then become huge as the kernel's own scan gets to
    // them.
    if (now) madvise(reinterpret_cast<void*>(start), end - start, CollapseAdvice);
}

void Surface::LayUnderlay() {
    // Taken out first: whatever it does, it runs once.
    std::function<bool(Surface&)> lay = std::move(underlay);
    underlay = nullptr;
    if (lay(*this)) ShowWhole();
}

uint32_t Surface::Widen(uint32_t rgb) { return ToWords() ? rgb : 0; }

bool Surface::ToWords() {
    if (platform_testing::Fail().surfaceWords.Fails()) return false;
    ZeroedWords made;
    try {
        made.resize(bytes.size());
    } catch (const std::exception&) {
        return false;
    }
    const uint32_t* table = colours.table();
    const uint8_t* from = bytes.data();
    for (size_t i = 0, n = bytes.size(); i < n; ++i)
        if (from[i] != 0) made[i] = table[from[i]];
    for (size_t k = 0; k < pendingCount; ++k) pending[k].value = table[pending[k].value];
    words.swap(made);
    ZeroedBytes().swap(bytes);
    wide = true;
    ++numbering;
    changed.colours_.ClearCounts();
    ShowWhole();
    if (hugePagesAsked) {
        hugePagesAsked = false;
        UseHugePages(false);
    }
    return true;
}

void Surface::ToBytes() {
    ZeroedBytes made;
    try {
        made.resize(words.size());
    } catch (const std::exception&) {
        std::fill(words.begin(), words.end(), 0);
        return;
    }
    bytes.swap(made);
    ZeroedWords().swap(words);
    wide = false;
    colours.Reset();
    ++numbering;
    if (hugePagesAsked) {
        hugePagesAsked = false;
        UseHugePages(false);
    }
}

void Surface::Fill(int left, int top, int right, int bottom, uint32_t rgb) {
    Flush();
    const uint32_t value = ValueOf(rgb);
    for (int y = top; y < bottom; ++y) {
        const size_t from = static_cast<size_t>(y) * width + left, n = static_cast<size_t>(right - left);
        if (wide)
            std::fill_n(words.begin() + from, n, value);
        else
            std::memset(bytes.data() + from, static_cast<int>(value), n);
    }
    ShowWhole();
}

void Surface::ClearToBlack() {
    underlay = nullptr;
    // Black since it was last blacked with nothing changed since (the first scene's clearing
    // of a new surface): megabytes on a large screen need no second fill.
    const bool black = !wide && fromBlack && changed.count_ == 0 && pendingCount == 0;
    pendingCount = 0;
    if (wide)
        ToBytes();
    else if (!black)
        std::memset(bytes.data(), 0, bytes.size());
    changed.count_ = 0;
    changed.colours_.ClearCounts();
    changed.indexCounts_.fill(0);
    wholeChanged = true;
    fromBlack = true;
}

bool Surface::TallyColours() {
    if (changed.tallied_) return true;
    try {
        ZeroedWords(ChangeListCapacity).swap(changed.colourOf_);
        changed.colours_.Prepare();
    } catch (const std::exception&) {
        ZeroedWords().swap(changed.colourOf_);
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
    changed.indexCounts_.fill(0);
    wholeChanged = false;
    fromBlack = false;
    // Colours keep their numbers from frame to frame; a program of many colours over time
    // starts numbering afresh before the tally fills.
    if (changed.colours_.size() > ChangeList::ColourLimit / 2)
        changed.colours_.Forget();
    else
        changed.colours_.ClearCounts();
}
