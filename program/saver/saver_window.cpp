// The saver window's procedure: creation obtains everything the animation needs, each timer
// message runs one tick, destruction releases exactly what creation obtained.
#include "saver/saver_window.h"

#include "config/settings.h"
#include "config/store.h"
#include "sim/palette.h"
#include "sim/random.h"
#include "sim/tick.h"
#include "sim/universe.h"

WORD TimerId;

namespace {

LRESULT OnCreate(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LoadSettingNames();
    LoadSettings();
    SaverSettings.StarSize = 1;
    // Started before the universe exists; the host holds its messages back until creation
    // has succeeded.
    TimerId = static_cast<WORD>(SetTimer(window, AnimationTimer, SaverSettings.Speed, nullptr));
    SeedRandom(GetCalendarTime());
    if (!SetUpUniverse(window, SaverSettings.Random, SaverSettings.NumGalaxy, SaverSettings.StarSize))
        return -1;
    if (!BuildHuePalette()) return -1;
    return DefaultSaverProc(window, message, wParam, lParam);
}

// Runs over whatever creation obtained, also after a failed creation.
LRESULT OnDestroy(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Handles are cleared as they go, so that a later creation starts afresh.
    if (TimerId != 0) KillTimer(window, AnimationTimer);
    TimerId = 0;
    if (HuePalette != nullptr) DeleteObject(HuePalette);
    HuePalette = nullptr;
    if (PaletteRecord != nullptr) LocalFree(PaletteRecord);
    PaletteRecord = nullptr;
    for (INT i = 0; i < Universe.GalaxyCount; ++i) {
        Galaxy& g = Universe.GalaxyTable[i];
        if (g.Stars != nullptr) HeapFree(GetProcessHeap(), 0, g.Stars);
        g.Stars = nullptr;
    }
    return DefaultSaverProc(window, message, wParam, lParam);
}

}  // namespace

LRESULT SaverWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            return OnCreate(window, message, wParam, lParam);
        case WM_DESTROY:
            return OnDestroy(window, message, wParam, lParam);
        case WM_ERASEBKGND:
            return 0;
        case WM_TIMER:
            StepUniverse(window);
            return DefaultSaverProc(window, message, wParam, lParam);
        default:
            return DefaultSaverProc(window, message, wParam, lParam);
    }
}
