// KERNEL memory and time on Linux.
//   LocalAlloc: LMEM_FIXED only: a block from the C heap, its handle being its address; null
//     when refused (or when a test switch refuses it). Other flags are treated as fixed.
//   LocalLock: a fixed block's address is its handle.
//   LocalFree: frees the block; returns null on success, as the caller expects.
//   GetProcessHeap / HeapAlloc / HeapFree: the C heap; HeapAlloc returns null when refused.
//   GetCalendarTime: time() cut to 32 bits, unless the host pinned it (--seed).
//   PinCalendarTime / UnpinCalendarTime (backend.h, for the host): fix the time, or free it again.
// Left out: moveable blocks, LocalReAlloc, heap flags.
#include "backend.h"
#include "testing.h"
#include "../win.h"

#include <cstdlib>
#include <ctime>
#include <optional>

namespace {
std::optional<DWORD> pinnedTime;
int processHeap;  // its address is the heap handle
}  // namespace

HLOCAL LocalAlloc(UINT, size_t bytes) {
    if (platform_testing::Fail().localAlloc.Fails()) return nullptr;
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block != nullptr) ++platform_testing::Count().localAllocs;
    return block;
}

LPVOID LocalLock(HLOCAL block) { return block; }

HLOCAL LocalFree(HLOCAL block) {
    if (block != nullptr) ++platform_testing::Count().localFrees;
    std::free(block);
    return nullptr;
}

HANDLE GetProcessHeap() { return &processHeap; }

LPVOID HeapAlloc(HANDLE, DWORD, size_t bytes) {
    if (platform_testing::Fail().heapAlloc.Fails()) return nullptr;
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block != nullptr) ++platform_testing::Count().heapAllocs;
    return block;
}

BOOL HeapFree(HANDLE, DWORD, LPVOID block) {
    if (block == nullptr) return FALSE;
    ++platform_testing::Count().heapFrees;
    std::free(block);
    return TRUE;
}

DWORD GetCalendarTime() {
    if (pinnedTime) return *pinnedTime;
    return static_cast<DWORD>(static_cast<uint64_t>(std::time(nullptr)));
}

void PinCalendarTime(DWORD seconds) { pinnedTime = seconds; }
void UnpinCalendarTime() { pinnedTime.reset(); }
