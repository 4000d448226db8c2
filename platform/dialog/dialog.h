// The dialog manager's face towards the host and the tests (platform only): owners that are
// another program's window, the dialog that is running, the widget behind a handle.
#pragma once

#include "../win.h"

#include <cstdint>

class QWidget;

// Makes this dialog manager the one that answers the dialog calls of win.h (the config mode
// does, and the test programs that show dialogs).
void InstallQtDialogManager();

// An owner for DialogBoxParamA that is another program's top-level window (an X11 id), with
// its frame on the screen when known (width 0: unknown). The dialog stays above it and is
// centred on it. Destroy it once the dialog has ended.
HWND CreateForeignOwner(uint64_t nativeId, int x, int y, int width, int height);
void DestroyForeignOwner(HWND owner);

// The innermost dialog that DialogBoxParamA is running (null when none).
HWND CurrentDialog();
// The widget realising a dialog or one of its controls; null for anything else.
QWidget* DialogWidget(HWND window);
// The dialog's base units in pixels: a horizontal dialog unit is x / 4, a vertical one y / 8.
struct DialogBaseUnits {
    int x = 0;
    int y = 0;
};
DialogBaseUnits BaseUnitsOf(HWND dialog);

namespace dialog_testing {
struct Counters {
    long setScrollPos = 0;    // SetScrollPos calls on a live scroll bar
    long setScrollRange = 0;  // SetScrollRange calls on a live scroll bar
};
Counters& Count();
}  // namespace dialog_testing
