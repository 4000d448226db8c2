// The platform layer's own view of the handles in win.h: windows with a pixel surface of their
// own, device contexts, GDI objects. Only platform/ includes this file.
#pragma once

#include "colour_tally.h"
#include "surface_colours.h"
#include "../win.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <utility>
#include <vector>

// A surface's memory comes in whole huge-page blocks of 2 MiB, on a block's boundary, from 1 MiB
// on: a 1920x1080 surface of bytes (2,073,600) would otherwise lie across two blocks and never
// be in a huge page, and each star's pixel would cost a TLB miss (surface.cpp).
constexpr size_t HugeBlock = size_t{2} << 20;
#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer every surface comes from its heap, whose bounds it watches.
constexpr size_t BlocksFrom = ~size_t{0};
#else
constexpr size_t BlocksFrom = size_t{1} << 20;
#endif
constexpr size_t BlockBytes(size_t bytes) { return (bytes + HugeBlock - 1) & ~(HugeBlock - 1); }
// Zeroed pages of the kernel's, BlockBytes(bytes) of them from a block's boundary; throws
// bad_alloc when they cannot be had.
void* MapZeroedBlocks(size_t bytes);
void UnmapZeroedBlocks(void* p, size_t bytes);

// Memory as the system gives it, zero already (calloc, or for a surface's blocks the kernel's
// pages that no one has written): a new surface is black without a write, and only the pages
// drawn on, or listed in, ever take memory. Value-initialised elements are left as the
// allocation gave them, which is zero.
template <typename T>
struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <typename U>
    ZeroedAllocator(const ZeroedAllocator<U>&) {}
    T* allocate(size_t n) {
        if (n * sizeof(T) >= BlocksFrom) return static_cast<T*>(MapZeroedBlocks(n * sizeof(T)));
        void* p = std::calloc(n, sizeof(T));
        if (p == nullptr) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) {
        if (n * sizeof(T) >= BlocksFrom)
            UnmapZeroedBlocks(p, n * sizeof(T));
        else
            std::free(p);
    }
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
using ZeroedBytes = std::vector<uint8_t, ZeroedAllocator<uint8_t>>;

// Pixel indices changed since the last ClearChanges (or, after the surface was wholly blacked,
// since then), in the order they changed, as the display hosts read them (data, size, empty).
// An index may stand more than once (a pixel erased and plotted again in one tick): the
// presenter shows each pixel's final value.
// When colours are tallied, each change also has the number of the colour it wrote, counted per
// colour: a presenter groups by colour from these alone. On a surface of bytes the number is the
// palette index written, counted in indexCounts(); on one of words it is the colour's entry in
// colours(). A pixel changed twice in one list stands under both colours; only the entry whose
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
    const uint32_t* indexCounts() const { return indexCounts_.data(); }

    // More colours than a tick of any palette program draws; a list with more is shown whole.
    static constexpr uint32_t ColourLimit = 1024;

private:
    friend struct Surface;
    ZeroedWords indices_;   // sized once: appending never obtains memory
    ZeroedWords colourOf_;  // sized once, when tallying is asked for
    ColourTally colours_{ColourLimit};
    std::array<uint32_t, IndexTally::Indices> indexCounts_{};
    size_t count_ = 0;
    bool tallied_ = false;
};


// A surface remembers which pixels changed since it was last shown, so that a display host can
// send only those. Its pixels are in one of two forms:
//   bytes: a byte a pixel, an index into colours (SurfaceColours, black at 0). The form every
//     surface starts in and keeps while it has at most 256 colours, as the saver's program
//     draws: its hue palette and black.
//   words (wide): a word a pixel, 0x00RRGGBB, taken when a 257th colour is drawn (a first scene
//     drawn over a screen of many colours, with Clear Screen off; plain colours of SetPixelV).
//     A black fill of everything goes back to bytes.
// Black is 0 in both. Readers take each form straight: an index is looked up in a table of 256
// made once, never per pixel.
struct Surface {
    int width = 0;
    int height = 0;
    ZeroedBytes bytes;  // width x height indices into colours; empty while wide
    ZeroedWords words;  // width x height colours while wide; empty otherwise
    SurfaceColours colours;
    bool wide = false;
    // New whenever indices take new colours (a new table) or the form changes: a value worked
    // out before (ValueOf, a reader's copy of indices) is stale when it differs.
    uint32_t numbering = 0;
    ChangeList changed;
    bool wholeChanged = true;  // everything must be shown (new surface, a fill, many changes)
    // With wholeChanged: the surface was wholly black since the last ClearChanges, and the list
    // holds every change since then (a new surface, a black fill of all of it). A screen that
    // already shows black needs only the list.
    bool fromBlack = true;
    bool hugePagesAsked = false;  // UseHugePages has run since the last Resize
    // What the window showed before anything was drawn in it, as the host could read it (the
    // screen where the window opened): a window that never erases its background is drawn over
    // that. Laid into the pixels by the first flush (with Put), so that the first drawing lands
    // on it, unless that drawing is a black fill of everything (FillRect drops it unread). It
    // writes the pixels it knows and says whether it wrote any; null: the surface starts black.
    std::function<bool(Surface&)> underlay;

    // When a batch of writes could take the list past this many changes, the whole surface is
    // shown instead; the list never grows, so drawing obtains no memory.
    static constexpr size_t ChangeListCapacity = size_t{1} << 16;
    // The longest side of any surface, as of a render's picture: 16384 x 16384 is 256 MiB of
    // bytes. A window larger than that (any X client can make one of 32767 a side) is drawn in
    // its part within this, from its top left corner.
    static constexpr int MaxSide = 16384;

    // False, leaving an empty surface, when the memory for w x h pixels cannot be had. Each
    // side is taken from 0 to MaxSide.
    bool Resize(int w, int h);
    // Stars land anywhere on a surface of megabytes: on huge pages the tick's scattered pixel
    // writes do not miss the TLB at every star (at 3840x2160 the live saver took 30 % more CPU
    // without, on words). But the first touch of each huge page costs the kernel a zeroed 2 MiB
    // block, often a compaction, which held the first star of a 3840x2160 saver back by some
    // 70 ms: a host on a screen asks once its first frame is shown (now: the pages taken so far
    // made huge at once), one that renders before its first tick. Once per surface: later
    // calls, until the next Resize, do nothing (the words of a fallback taken later are asked
    // for when they are made).
    void UseHugePages(bool now);
    // Every pixel black, and the list of changes starts afresh from there.
    void ClearToBlack();
    // Also number the colour of every change as it is drawn (a presenter that groups by
    // colour asks for it). False when the memory cannot be had.
    bool TallyColours();

    // What a pixel of the colour holds in the surface's form: its index (a new one when the
    // colour is first drawn), or the colour itself on words. Past 256 colours the surface takes
    // words first; when their memory cannot be had, the colour is drawn as black.
    uint32_t ValueOf(uint32_t rgb) {
        if (wide || rgb == 0) return rgb;
        const uint32_t index = colours.Find(rgb);
        return index != SurfaceColours::Full ? index : Widen(rgb);
    }
    // The colour of pixel i (y * width + x), writes still queued left out.
    uint32_t Rgb(size_t i) const { return wide ? words[i] : colours.Rgb(bytes[i]); }
    // A colour written into pixel i at once, in no list: what an underlay lays.
    void Put(size_t i, uint32_t rgb) {
        const uint32_t value = ValueOf(rgb);
        if (wide)
            words[i] = value;
        else
            bytes[i] = static_cast<uint8_t>(value);
    }
    // The rectangle from (left, top) to before (right, bottom), within the surface, painted in
    // one colour over whatever is queued (flushed first), and shown whole.
    void Fill(int left, int top, int right, int bottom, uint32_t rgb);

    // Pixel writes are queued and applied in order in batches. Each write asks for its pixel's
    // cache line as it is queued, so the scattered writes of a tick wait for memory side by
    // side, and while the caller goes on computing, rather than one after another. Everything
    // that reads the surface, or paints over it, flushes first: ReleaseDC, FillRect, At.
    // QueueValue takes what ValueOf gave for the surface's numbering as it is now.
    void Queue(int x, int y, uint32_t rgb) { QueueValue(x, y, ValueOf(rgb)); }
    void QueueValue(int x, int y, uint32_t value) {
        const uint32_t index = static_cast<uint32_t>(y) * static_cast<uint32_t>(width) + static_cast<uint32_t>(x);
        if (wide)
            __builtin_prefetch(words.data() + index, 1);
        else
            __builtin_prefetch(bytes.data() + index, 1);
        pending[pendingCount] = {index, value};
        if (++pendingCount == PendingCapacity) Flush();
    }
    void Flush() {
        if (underlay) [[unlikely]]
            LayUnderlay();
        if (wide)
            FlushWords();
        else
            FlushBytes();
        pendingCount = 0;
    }
    uint32_t At(int x, int y) {
        Flush();
        return Rgb(static_cast<size_t>(y) * width + x);
    }
    // The presenter has shown everything: start a new list of changes.
    void ClearChanges();

private:
    void LayUnderlay();
    uint32_t Widen(uint32_t rgb);
    bool ToWords();
    void ToBytes();
    void ShowWhole() {
        wholeChanged = true;
        fromBlack = false;
    }
    // Whether the batch is listed: the list has room for all of it, or the surface is shown
    // whole instead.
    bool Listing() {
        const bool listing = !wholeChanged || fromBlack;
        if (listing && changed.count_ + pendingCount > ChangeListCapacity) ShowWhole();
        return !wholeChanged || fromBlack;
    }
    // Every index is written to the list and kept only when its pixel changed: no branch to
    // mispredict. Listing left room for the whole batch.
    void FlushBytes() {
        uint8_t* shown = bytes.data();
        if (!Listing()) {
            for (size_t n = 0; n < pendingCount; ++n) shown[pending[n].index] = static_cast<uint8_t>(pending[n].value);
            return;
        }
        uint32_t* list = changed.indices_.data();
        size_t count = changed.count_;
        if (changed.tallied_) {
            // The index is the colour's number: counted, never looked up.
            uint32_t* colourOf = changed.colourOf_.data();
            uint32_t* counts = changed.indexCounts_.data();
            for (size_t n = 0; n < pendingCount; ++n) {
                const uint32_t i = pending[n].index;
                const auto value = static_cast<uint8_t>(pending[n].value);
                const bool differs = shown[i] != value;
                shown[i] = value;
                list[count] = i;
                colourOf[count] = value;
                counts[value] += differs;
                count += differs;
            }
        } else {
            for (size_t n = 0; n < pendingCount; ++n) {
                const uint32_t i = pending[n].index;
                const auto value = static_cast<uint8_t>(pending[n].value);
                const bool differs = shown[i] != value;
                shown[i] = value;
                list[count] = i;
                count += differs;
            }
        }
        changed.count_ = count;
    }
    void FlushWords() {
        if (!Listing()) {
            for (size_t n = 0; n < pendingCount; ++n) words[pending[n].index] = pending[n].value;
        } else if (changed.tallied_) {
            FlushWordsTallied();
        } else {
            uint32_t* shown = words.data();
            uint32_t* list = changed.indices_.data();
            size_t count = changed.count_;
            for (size_t n = 0; n < pendingCount; ++n) {
                const uint32_t i = pending[n].index, rgb = pending[n].value;
                const uint32_t old = shown[i];
                shown[i] = rgb;
                list[count] = i;
                count += old != rgb;
            }
            changed.count_ = count;
        }
    }
    // As the plain list, and each change's colour numbered and counted on the way. Consecutive
    // writes of one colour (a galaxy's stars share hues) find their number without a lookup.
    void FlushWordsTallied() {
        uint32_t* shown = words.data();
        uint32_t* list = changed.indices_.data();
        uint32_t* colourOf = changed.colourOf_.data();
        ColourTally& colours = changed.colours_;
        size_t count = changed.count_;
        uint32_t lastRgb = 0, lastId = ColourTally::Full;
        for (size_t n = 0; n < pendingCount; ++n) {
            const uint32_t i = pending[n].index, rgb = pending[n].value;
            const uint32_t old = shown[i];
            shown[i] = rgb;
            if (old == rgb) continue;
            if (rgb != lastRgb || lastId == ColourTally::Full) {
                lastId = colours.Find(rgb);
                lastRgb = rgb;
                if (lastId == ColourTally::Full) {
                    // Too many colours to group: the rest of this batch lands unlisted.
                    for (size_t m = n + 1; m < pendingCount; ++m) shown[pending[m].index] = pending[m].value;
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
        uint32_t value;  // ValueOf the colour, in the form the surface has while it is queued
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
    // The same entries as the window's surface holds them (Surface::ValueOf), for its numbering
    // mappedFor: SetPixelV of a palette index writes one of these as it is.
    std::vector<uint32_t> values;
    uint32_t mappedFor = 0;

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

