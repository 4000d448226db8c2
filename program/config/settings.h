// The saver's seven settings, one record per process; each field bears its profile key's name.
#pragma once

#include "platform/win.h"

struct SaverSettingsRecord {
    WORD Speed;      // animation timer period in milliseconds; smaller is faster
    INT Random;      // non-zero: set-up draws the galaxy count (2..8)
    INT NumGalaxy;   // galaxy count when Random is off; capped at 8, no lower limit
    INT Wrap;        // non-zero: a star leaving the area is pinned to the opposite edge
    INT Erase;       // the "Trails" box: non-zero leaves each star's old pixel standing
    INT StarSize;    // never loaded; the saver window forces 1
    INT Cls;         // non-zero: the first rebuild paints the window black (then always 1)
};

// All zero until loaded.
extern SaverSettingsRecord SaverSettings;

// The values loading uses for a missing key, and the dialog's Defaults button.
constexpr WORD DefaultSpeed = 20;
constexpr INT DefaultRandom = 1;
constexpr INT DefaultNumGalaxy = 3;
constexpr INT DefaultWrap = 0;
constexpr INT DefaultErase = 0;
constexpr INT DefaultCls = 1;
