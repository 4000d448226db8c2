// The platform layer's own view of the handles in win.h: windows with a pixel surface of their
// own, device contexts, GDI objects. Only platform/ includes this file.
#pragma once

#include "colour_tally.h"
#include "../win.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <utility>
#include <vector>

// Memory as the system gives it, zero already (calloc: for a block this large, pages of the
// kernel's that no one has written): a new surface is black without a write, and only the
// pages drawn on, or listed in, ever take memory. Value-initialised elements are left as
// the allocation gave them, which is zero.
template <typename T>
struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <typename U>
    ZeroedAllocator(const ZeroedAllocator<U>&) {}
    T* allocate(size_t n) {
        void* p = std::calloc(n, sizeof(T));
        if (p == nullptr) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { std::free(p); }
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    bool operator==(const ZeroedAllocator&) const { return true; }
};
using ZeroedWords = std::vector<uint32_t, ZeroedAllocator<uint32_t>>;

// Pixel indices changed since the last ClearChanges (or, after the surface was wholly blacked,
// since then), in the order they changed, as the display hosts read them (data, size, empty).
// An index may stand more than once (a pixel erased and plotted again in one tick): the
// presenter shows each pixel's final value.
// When colours are tallied, each change also has the number of the colour it wrote (its entry
// in colours(), which counts the changes per colour): a presenter groups by colour from these
// alone. A pixel changed twice in one list stands under both colours; only the entry whose
// colour the pixel still has is its final value.
class ChangeList {
public:
    const uint32_t* data() const { return indices_.data(); }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const uint32_t* begin() const { return data(); }
    const uint32_t* end() const { return data() + count_; }

    bool tallied() const { return tallied_; }
    const uint32_t* colourOf() const { return colourOf_.data(); }
    const ColourTally& colours() const { return colours_; }

    // More colours than a tick of any palette program draws; a list with more is shown whole.
    static constexpr uint32_t ColourLimit = 1024;

private:
    friend struct Surface;
    ZeroedWords indices_;   // sized once: appending never obtains memory
    ZeroedWords colourOf_;  // sized once, when tallying is asked for
    ColourTally colours_{ColourLimit};
    size_t count_ = 0;
    bool tallied_ = false;
};


// Pixels are 0x00RRGGBB. The surface remembers which pixels changed since it was last shown,
// so that a display host can send only those.
struct Surface {
    int width = 0;
    int height = 0;
    ZeroedWords pixels;
    ChangeList changed;
    bool wholeChanged = true;  // everything must be shown (new surface, a fill, many changes)
    // With wholeChanged: the surface was wholly black since the last ClearChanges, and the list
    // holds every change since then (a new surface, a black fill of all of it). A screen that
    // already shows black needs only the list.
    bool fromBlack = true;
    bool hugePagesAsked = false;  // UseHugePages has run since the last Resize
    // What the window showed before anything was drawn in it, as the host could read it (the
    // screen where the window opened): a window that never erases its background is drawn over
    // that. Laid into the pixels by the first flush, so that the first drawing lands on it,
    // unless that drawing is a black fill of everything (FillRect drops it unread). It writes
    // the pixels it knows and says whether it wrote any; null: the surface starts black.
    std::function<bool(Surface&)> underlay;

    // When a batch of writes could take the list past this many changes, the whole surface is
    // shown instead; the list never grows, so drawing obtains no memory.
    static constexpr size_t ChangeListCapacity = size_t{1} << 16;
    // The longest side of any surface, as of a render's picture: 16384 x 16384 is 1 GiB. A
    // window larger than that (any X client can make one of 32767 a side) is drawn in its part
    // within this, from its top left corner.
    static constexpr int MaxSide = 16384;

    // False, leaving an empty surface, when the memory for w x h pixels cannot be had. Each
    // side is taken from 0 to MaxSide.
    bool Resize(int w, int h);
    // Stars land anywhere on a surface of several megabytes: on huge pages the tick's scattered
    // pixel writes do not miss the TLB at every star (at 3840x2160 the live saver took 30 %
    // more CPU without). But the first touch of each huge page costs the kernel a zeroed 2 MiB
    // block, often a compaction, which held the first star of a 3840x2160 saver back by some
    // 70 ms: a host on a screen asks once its first frame is shown (now: the pages taken so far
    // made huge at once), one that renders before its first tick. Once per surface: later
    // calls, until the next Resize, do nothing.
    void UseHugePages(bool now);
    // Every pixel black, and the list of changes starts afresh from there.
    void ClearToBlack();
    // Also number the colour of every change as it is drawn (a presenter that groups by
    // colour asks for it). False when the memory cannot be had.
    bool TallyColours();

    // Pixel writes are queued and applied in order in batches. Each write asks for its pixel's
    // cache line as it is queued, so the scattered writes of a tick wait for memory side by
    // side, and while the caller goes on computing, rather than one after another. Everything
    // that reads the surface, or paints over it, flushes first: ReleaseDC, FillRect, At.
    void Queue(int x, int y, uint32_t rgb) {
        const uint32_t index = static_cast<uint32_t>(y) * static_cast<uint32_t>(width) + static_cast<uint32_t>(x);
        __builtin_prefetch(pixels.data() + index, 1);
        pending[pendingCount] = {index, rgb};
        if (++pendingCount == PendingCapacity) Flush();
    }
    void Flush() {
        if (underlay) [[unlikely]]
            LayUnderlay();
        const bool listing = !wholeChanged || fromBlack;
        if (listing && changed.count_ + pendingCount > ChangeListCapacity) ShowWhole();
        if (wholeChanged && !fromBlack) {
            for (size_t n = 0; n < pendingCount; ++n) pixels[pending[n].index] = pending[n].rgb;
        } else if (changed.tallied_) {
            FlushTallied();
        } else {
            // Every index is written to the list and kept only when its pixel changed: no
            // branch to mispredict. The test above left room for the whole batch.
            uint32_t* shown = pixels.data();
            uint32_t* list = changed.indices_.data();
            size_t count = changed.count_;
            for (size_t n = 0; n < pendingCount; ++n) {
                const uint32_t i = pending[n].index, rgb = pending[n].rgb;
                const uint32_t old = shown[i];
                shown[i] = rgb;
                list[count] = i;
                count += old != rgb;
            }
            changed.count_ = count;
        }
        pendingCount = 0;
    }
    uint32_t At(int x, int y) {
        Flush();
        return pixels[static_cast<size_t>(y) * width + x];
    }
    // The presenter has shown everything: start a new list of changes.
    void ClearChanges();

private:
    void LayUnderlay();
    void ShowWhole() {
        wholeChanged = true;
        fromBlack = false;
    }
    // As the plain list, and each change's colour numbered and counted on the way. Consecutive
    // writes of one colour (a galaxy's stars share hues) find their number without a lookup.
    void FlushTallied() {
        uint32_t* shown = pixels.data();
        uint32_t* list = changed.indices_.data();
        uint32_t* colourOf = changed.colourOf_.data();
        ColourTally& colours = changed.colours_;
        size_t count = changed.count_;
        uint32_t lastRgb = 0, lastId = ColourTally::Full;
        for (size_t n = 0; n < pendingCount; ++n) {
            const uint32_t i = pending[n].index, rgb = pending[n].rgb;
            const uint32_t old = shown[i];
            shown[i] = rgb;
            if (old == rgb) continue;
            if (rgb != lastRgb || lastId == ColourTally::Full) {
                lastId = colours.Find(rgb);
                lastRgb = rgb;
                if (lastId == ColourTally::Full) {
                    // Too many colours to group: the rest of this batch lands unlisted.
                    for (size_t m = n + 1; m < pendingCount; ++m) shown[pending[m].index] = pending[m].rgb;
                    ShowWhole();
                    break;
                }
            }
            list[count] = i;
            colourOf[count] = lastId;
            colours.Count(lastId, 1);
            ++count;
        }
        changed.count_ = count;
    }

    struct PendingPixel {
        uint32_t index;
        uint32_t rgb;
    };
    static constexpr size_t PendingCapacity = 256;
    PendingPixel pending[PendingCapacity];
    size_t pendingCount = 0;
};

struct HPALETTE__ {
    std::vector<uint32_t> entries;  // 0x00RRGGBB, index order
    int holders = 0;                // contexts it is selected into
    bool deleted = false;           // DeleteObject took its handle: freed when holders reaches 0
};

struct HBRUSH__ {
    uint32_t rgb;
};

struct HDC__ {
    HWND__* window = nullptr;
    HPALETTE__* selected = nullptr;
    std::vector<uint32_t> realised;  // the entries of the palette last realised here

    HDC__() = default;
    HDC__(const HDC__&) = delete;
    HDC__& operator=(const HDC__&) = delete;
    // Goes with its window, letting go of its palette: a deleted one is freed (gdi.cpp).
    ~HDC__();
};

enum class WindowKind { Saver, Dialog, Control };

struct TimerEntry {
    UINT_PTR id;
    UINT periodMs;
};

struct HWND__ {
    WindowKind kind = WindowKind::Saver;
    WNDPROC proc = nullptr;
    int width = 0;
    int height = 0;
    Surface surface;
    HDC__ dc;                    // the window's own context: lives as long as the window
    std::vector<TimerEntry> timers;
    bool created = false;        // WM_CREATE has returned success
    bool closing = false;        // the host has begun to close it
    void* dialogData = nullptr;  // the dialog manager's own object (dialogs and controls)
    int controlId = 0;
};

// Window objects of the saver kind (created by the host). Null when the surface cannot be
// allocated.
HWND CreateWindowObject(WNDPROC proc, int width, int height);
// Black and the entries of every live palette, each once, in order of value (gdi.cpp).
std::vector<uint32_t> PaletteColours();
void DestroyWindowObject(HWND window);
bool IsWindowObject(HWND window);

