// The hue palette: 255 saturated colours once around the hue circle, one channel moving by 6
// per entry. Star colours are indices into it.
#pragma once

#include "platform/win.h"

extern HPALETTE HuePalette;        // null until built, null when creation failed
extern LOGPALETTE* PaletteRecord;  // the 1028-byte record block; null until obtained

// One step around the colour wheel; six tests, always all six, in this order.
void HueStep(INT& red, INT& green, INT& blue, INT max, INT min, INT step);
// FALSE after "No memory for pallette", or (silently) when CreatePalette refuses.
BOOL BuildHuePalette();
