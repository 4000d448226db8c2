// The platform layer's own view of the handles in win.h: windows with a pixel surface of their
// own, device contexts, GDI objects. Only platform/ includes this file.
#pragma once

#include "win.h"

#include <cstdint>
#include <vector>

// Pixels are 0x00RRGGBB. The surface remembers which pixels changed since it was last shown,
// so that a display host can send only those.
struct Surface {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    // Pixel indices changed since the last ClearChanges, in the order they changed; an index
    // may stand more than once (a star erased and replotted in place): the presenter shows each
    // pixel's final value, so repeats cost a little and save a lookup on every write.
    std::vector<uint32_t> changed;
    bool wholeChanged = true;        // everything must be shown (new surface, a fill, many changes)

    // Past this many changes the whole surface is shown instead; the list never grows, so
    // drawing obtains no memory.
    static constexpr size_t ChangeListCapacity = size_t{1} << 16;

    // False, leaving an empty surface, when the memory for w x h pixels cannot be had.
    bool Resize(int w, int h);

    // Pixel writes are queued and applied in order in batches: a batch first prefetches every
    // pixel it will touch, so the scattered writes of a tick wait for memory side by side
    // rather than one after another. Everything that reads the surface, or paints over it,
    // flushes first: ReleaseDC, FillRect, At.
    void Queue(int x, int y, uint32_t rgb) {
        if (pendingCount == PendingCapacity) Flush();
        pending[pendingCount++] = {static_cast<uint32_t>(y) * static_cast<uint32_t>(width) + static_cast<uint32_t>(x), rgb};
    }
    void Flush() {
        for (size_t n = 0; n < pendingCount; ++n) __builtin_prefetch(&pixels[pending[n].index], 1);
        for (size_t n = 0; n < pendingCount; ++n) Set(pending[n].index, pending[n].rgb);
        pendingCount = 0;
    }
    uint32_t At(int x, int y) {
        Flush();
        return pixels[static_cast<size_t>(y) * width + x];
    }
    // The presenter has shown everything: start a new list of changes.
    void ClearChanges();

private:
    void Set(uint32_t i, uint32_t rgb) {
        if (pixels[i] == rgb) return;
        pixels[i] = rgb;
        if (wholeChanged) return;
        if (changed.size() == ChangeListCapacity) {
            wholeChanged = true;
            return;
        }
        changed.push_back(i);
    }
    struct PendingPixel {
        uint32_t index;
        uint32_t rgb;
    };
    static constexpr size_t PendingCapacity = 512;
    PendingPixel pending[PendingCapacity];
    size_t pendingCount = 0;
};

struct HPALETTE__ {
    std::vector<uint32_t> entries;  // 0x00RRGGBB, index order
};

struct HBRUSH__ {
    uint32_t rgb;
};

struct HDC__ {
    HWND__* window = nullptr;
    HPALETTE__* selected = nullptr;
    std::vector<uint32_t> realised;  // the entries of the palette last realised here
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
    void* hostData = nullptr;    // the display host's own object for this window
    void* dialogData = nullptr;  // the dialog manager's own object (dialogs and controls)
    int controlId = 0;
};

// Window objects of the saver kind (created by the host). Null when the surface cannot be
// allocated.
HWND CreateWindowObject(WNDPROC proc, int width, int height);
void DestroyWindowObject(HWND window);
bool IsWindowObject(HWND window);

