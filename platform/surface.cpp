// A window's pixel surface (Surface in objects.h), out of line: its size, and the list of changes
// a display host reads.
//   Resize: a black surface of w x h pixels (negative sizes count as 0), every pixel to be shown;
//     nothing queued survives it.
//   ClearChanges: the presenter has shown everything; the next change starts a new list.
#include "objects.h"

#include <algorithm>

#include <sys/mman.h>

void Surface::Resize(int w, int h) {
    pendingCount = 0;
    width = std::max(0, w);
    height = std::max(0, h);
    size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Stars land anywhere on a surface of several megabytes: on huge pages the tick's scattered
    // pixel writes do not miss the TLB at every star.
    std::vector<uint32_t>().swap(pixels);
    pixels.reserve(n);
    const size_t huge = size_t{2} << 20;
    uintptr_t start = (reinterpret_cast<uintptr_t>(pixels.data()) + huge - 1) & ~(huge - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(pixels.data() + n)) & ~(huge - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    pixels.assign(n, 0);
    changed.indices_.assign(ChangeListCapacity, 0);
    changed.count_ = 0;
    wholeChanged = true;
}

void Surface::ClearChanges() {
    changed.count_ = 0;
    wholeChanged = false;
}
