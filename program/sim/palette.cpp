#include "sim/palette.h"

HPALETTE HuePalette;
LOGPALETTE* PaletteRecord;

namespace {
// Header plus room for 256 entries, of which 255 are used.
constexpr size_t PaletteRecordBytes = 4 + 256 * 4;
constexpr WORD HueEntries = 255;
}  // namespace

// A channel pushed past a bound (255 is no multiple of 6) is clamped by the next test in the
// same call, except on the wrap from the last phase to the first: test 6 runs after test 1,
// so blue may stand at -3 until the next call.
void HueStep(INT& red, INT& green, INT& blue, INT max, INT min, INT step) {
    if (red >= max && blue <= min) {
        red = max;
        blue = min;
        green += step;
    }
    if (green >= max && blue <= min) {
        green = max;
        blue = min;
        red -= step;
    }
    if (green >= max && red <= min) {
        green = max;
        red = min;
        blue += step;
    }
    if (blue >= max && red <= min) {
        blue = max;
        red = min;
        green -= step;
    }
    if (blue >= max && green <= min) {
        blue = max;
        green = min;
        red += step;
    }
    if (red >= max && green <= min) {
        red = max;
        green = min;
        blue -= step;
    }
}

BOOL BuildHuePalette() {
    HLOCAL block = LocalAlloc(LMEM_FIXED, PaletteRecordBytes);
    if (block == nullptr) {
        MessageBoxA(nullptr, "No memory for pallette", "", MB_OK);
        return FALSE;
    }
    PaletteRecord = static_cast<LOGPALETTE*>(LocalLock(block));
    PaletteRecord->palVersion = 0x300;
    PaletteRecord->palNumEntries = HueEntries;

    // The start colour (255, 0, 0) is stepped from, never stored.
    INT red = 255, green = 0, blue = 0;
    PALETTEENTRY* entries = PaletteRecord->palPalEntry;
    for (INT i = 0; i < HueEntries; ++i) {
        HueStep(red, green, blue, 255, 0, 6);
        entries[i].peRed = static_cast<BYTE>(red);
        entries[i].peGreen = static_cast<BYTE>(green);
        entries[i].peBlue = static_cast<BYTE>(blue);
        entries[i].peFlags = PC_RESERVED;
    }

    HuePalette = CreatePalette(PaletteRecord);
    return HuePalette != nullptr ? TRUE : FALSE;
}
