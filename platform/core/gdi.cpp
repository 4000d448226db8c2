// GDI on Linux: every window owns one pixel surface and one device context for its lifetime.
//   GetDC: the window's own context, the same every time; null for a window that is gone.
//   ReleaseDC: gives nothing back (the context belongs to the window); returns 1.
//   GetClientRect: (0, 0, width, height) in device pixels.
//   CreatePalette: copies palNumEntries entries; null when the record is null or empty.
//   SelectPalette: makes the palette the context's; returns the one it replaces (freed now when
//     it was deleted and no other context holds it).
//   RealizePalette: palette-index colours in this context show the selected palette's entries
//     from now on; returns the number of entries mapped. The entries are given their values in
//     the window's surface (Surface::ValueOf: indices there) when they change, and again when
//     the surface's numbering has.
//   SetPixelV: queued, applied in order by ReleaseDC, FillRect or a read of the surface (as the
//     platform batches its drawing calls). PALETTEINDEX(n) shows entry n of the realised palette, n past its end wrapping
//     around it (n mod count); black while none is realised. Any other value is plain RGB. A
//     pixel outside the client area changes nothing. A colour beyond the 256 a surface of
//     bytes holds turns it into words; without the memory for them it is drawn black.
//   GetStockObject: BLACK_BRUSH only (null for the rest); stock objects are never deleted.
//   FillRect: paints the rectangle, clipped to the client area, with the brush's colour; black
//     over the whole area starts the surface's list of changes afresh, from black, and what the
//     window showed before (the surface's underlay) is never read; any other fill is painted
//     over it.
//   DeleteObject: palettes only; the handle is gone at once. A palette still selected into a
//     context is freed only once no context holds it (another selected in its place, or the
//     window gone with its context): until then that context may realise it again. The saver's
//     teardown deletes the palette its ticks left selected.
//   PaletteColours (the platform's own): black and every entry of every live palette, each once,
//     in order of value: what a saver drawing with palette indices and the black brush can show.
// Left out: bitmaps, pens, fonts, regions, every drawing call the program does not make.
#include "objects.h"
#include "testing.h"

#include <algorithm>
#include <set>

namespace {

HBRUSH__ blackBrush{0x000000};
// The palettes whose handles are good: created and not deleted. A deleted one that a context
// still holds is out of it, and not yet freed.
std::set<HPALETTE__*>& LivePalettes() {
    static std::set<HPALETTE__*> live;
    return live;
}

void Free(HPALETTE__* palette) {
    delete palette;
    ++platform_testing::Count().palettesFreed;
}

// A context no longer holds the palette.
void LetGo(HPALETTE__* palette) {
    if (palette == nullptr) return;
    if (--palette->holders == 0 && palette->deleted) Free(palette);
}

}  // namespace

HDC__::~HDC__() { LetGo(selected); }

HDC GetDC(HWND window) {
    if (!IsWindowObject(window)) return nullptr;
    return &window->dc;
}

int ReleaseDC(HWND window, HDC context) {
    if (!IsWindowObject(window) || context != &window->dc) return 0;
    window->surface.Flush();
    return 1;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    if (!IsWindowObject(window) || rect == nullptr) return FALSE;
    *rect = RECT{0, 0, window->width, window->height};
    return TRUE;
}

HPALETTE CreatePalette(const LOGPALETTE* record) {
    if (platform_testing::Fail().createPalette.Fails()) return nullptr;
    if (record == nullptr || record->palNumEntries == 0) return nullptr;
    auto* palette = new HPALETTE__;
    palette->entries.reserve(record->palNumEntries);
    const PALETTEENTRY* e = record->palPalEntry;
    for (unsigned i = 0; i < record->palNumEntries; ++i)
        palette->entries.push_back((static_cast<uint32_t>(e[i].peRed) << 16) |
                                   (static_cast<uint32_t>(e[i].peGreen) << 8) | e[i].peBlue);
    LivePalettes().insert(palette);
    ++platform_testing::Count().palettesCreated;
    return palette;
}

HPALETTE SelectPalette(HDC context, HPALETTE palette, BOOL) {
    if (context == nullptr || LivePalettes().count(palette) == 0) return nullptr;
    HPALETTE previous = context->selected;
    ++palette->holders;
    context->selected = palette;
    LetGo(previous);
    return previous;
}

namespace {

// The realised entries as the surface holds them. Giving one a value may turn the surface into
// words, which makes the values given before stale: then they are given again.
void MapRealised(HDC__& context, Surface& surface) {
    do {
        context.mappedFor = surface.numbering;
        context.values.resize(context.realised.size());
        for (size_t i = 0; i < context.realised.size(); ++i) context.values[i] = surface.ValueOf(context.realised[i]);
    } while (context.mappedFor != surface.numbering);
}

}  // namespace

UINT RealizePalette(HDC context) {
    if (context == nullptr || context->selected == nullptr) return 0;
    // The saver realises the same palette every tick: only a new one is mapped again. assign()
    // into the same capacity obtains no memory.
    const std::vector<uint32_t>& entries = context->selected->entries;
    if (context->realised != entries || context->values.size() != entries.size()) {
        context->realised.assign(entries.begin(), entries.end());
        if (context->window != nullptr) MapRealised(*context, context->window->surface);
    }
    return static_cast<UINT>(context->realised.size());
}

std::vector<uint32_t> PaletteColours() {
    std::set<uint32_t> colours{blackBrush.rgb};
    for (const HPALETTE__* palette : LivePalettes()) colours.insert(palette->entries.begin(), palette->entries.end());
    return {colours.begin(), colours.end()};
}

BOOL DeleteObject(HGDIOBJ object) {
    auto* palette = static_cast<HPALETTE__*>(object);
    if (LivePalettes().erase(palette) == 0) return FALSE;
    ++platform_testing::Count().palettesDeleted;
    if (palette->holders > 0)
        palette->deleted = true;  // RealizePalette still reads its entries there
    else
        Free(palette);
    return TRUE;
}

namespace {

// Indices past the palette's end wrap around it; the hue palette's stars reach at most 287, one
// lap past its 255 entries, so a subtraction nearly always does instead of a division.
uint32_t PaletteEntry(const std::vector<uint32_t>& table, uint32_t n) {
    const size_t count = table.size();
    if (n >= count) {
        if (count == 0) return 0;
        n = n - count < count ? static_cast<uint32_t>(n - count) : static_cast<uint32_t>(n % count);
    }
    return table[n];
}

}  // namespace

BOOL SetPixelV(HDC context, int x, int y, COLORREF colour) {
    if (context == nullptr) return FALSE;
    Surface& s = context->window->surface;
    // Unsigned comparisons refuse negative coordinates too.
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(s.width) ||
        static_cast<unsigned>(y) >= static_cast<unsigned>(s.height))
        return FALSE;
    uint32_t value;
    if ((colour >> 24) == 0x01) {
        if (context->mappedFor != s.numbering) [[unlikely]]
            MapRealised(*context, s);
        value = PaletteEntry(context->values, colour & 0xFFFF);
    } else {
        // A plain value is 0x00BBGGRR: reversing its bytes and dropping the top one gives RRGGBB.
        value = s.ValueOf(__builtin_bswap32(colour) >> 8);
    }
    s.QueueValue(x, y, value);
    return TRUE;
}

HGDIOBJ GetStockObject(int which) {
    return which == BLACK_BRUSH ? &blackBrush : nullptr;
}

int FillRect(HDC context, const RECT* rect, HBRUSH brush) {
    if (context == nullptr || rect == nullptr || brush == nullptr) return 0;
    Surface& s = context->window->surface;
    int left = std::max<LONG>(rect->left, 0), top = std::max<LONG>(rect->top, 0);
    int right = std::min<LONG>(rect->right, s.width), bottom = std::min<LONG>(rect->bottom, s.height);
    const bool blackOverAll = left < right && top < bottom && brush->rgb == 0 && left == 0 && top == 0 &&
                              right == s.width && bottom == s.height;
    // What the window showed before is covered by it: never read.
    if (blackOverAll) s.underlay = nullptr;
    s.Flush();
    if (left >= right || top >= bottom) return 1;
    // Black over all of it: a screen that shows black needs only what is drawn from here on.
    if (blackOverAll) {
        s.ClearToBlack();
        return 1;
    }
    // A fill is shown whole rather than pixel by pixel.
    s.Fill(left, top, right, bottom, brush->rgb);
    return 1;
}
