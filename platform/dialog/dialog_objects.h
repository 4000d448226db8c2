// The dialog manager's own records behind HWND__::dialogData, shared by dialog.cpp (the dialog
// and its keys) and dialog_controls.cpp (the controls and the calls on them); dialog_objects.cpp
// keeps the registry of their handles and the way messages reach the dialog procedure.
#pragma once

#include "../core/objects.h"
#include "../resources.h"

#include <QRect>

#include <vector>

class QDialog;
class QWidget;

struct DialogNode {
    enum class Role { Dialog, Control, ForeignOwner };
    explicit DialogNode(Role r) : role(r) {}
    virtual ~DialogNode() = default;
    Role role;
};

struct DialogState final : DialogNode {
    DialogState() : DialogNode(Role::Dialog) {}
    HWND handle = nullptr;
    DLGPROC proc = nullptr;
    const DialogResource* resource = nullptr;
    QDialog* widget = nullptr;
    std::vector<HWND> items;  // the controls, in template order
    int baseX = 0;            // base units in pixels
    int baseY = 0;
    INT_PTR result = 0;
    bool ended = false;       // EndDialog was called
    bool running = false;     // the modal loop has begun
};

struct ControlState final : DialogNode {
    ControlState() : DialogNode(Role::Control) {}
    HWND handle = nullptr;
    HWND dialog = nullptr;
    const DialogItemResource* item = nullptr;
    QWidget* widget = nullptr;
};

struct ForeignOwnerState final : DialogNode {
    ForeignOwnerState() : DialogNode(Role::ForeignOwner) {}
    uint64_t nativeId = 0;
    QRect frame;  // empty: not known
};

// Handles made by the dialog manager and not yet destroyed.
bool IsDialogManagerWindow(HWND window);
void RegisterDialogManagerWindow(HWND window);
void UnregisterDialogManagerWindow(HWND window);

DialogState* AsDialog(HWND window);
ControlState* AsControl(HWND window);
ForeignOwnerState* AsForeignOwner(HWND window);

// What the dialog procedure hears from its controls.
BOOL SendCommand(DialogState& dialog, WORD id, WORD code, HWND control);
BOOL SendToDialogProc(DialogState& dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The platform's rounding of a * b / c for dialog units (halves away from zero).
int MulDivRounded(int a, int b, int c);

constexpr WORD BN_CLICKED = 0;
