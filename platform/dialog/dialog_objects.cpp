// The dialog manager's records (dialog_objects.h): which handles it made, what each one is, and
// how a message reaches the dialog procedure.
//   IsDialogManagerWindow: the handle was made here (a dialog, a control, a foreign owner) and
//     not yet destroyed; Register / Unregister mark its start and end.
//   AsDialog, AsControl, AsForeignOwner: the record behind a live handle of that kind, else null.
//   SendToDialogProc: the dialog procedure's answer; FALSE when the dialog has none. Profile
//     writes made meanwhile are gathered and committed when the outermost call returns.
//   SendCommand: WM_COMMAND with the id in the low word, the notification code in the high word
//     and the control's handle in lParam.
//   MulDivRounded: a * b / c with the product in 64 bits, halves rounded away from zero; -1 when
//     c is 0.
#include "dialog_objects.h"

#include "../profile/profile.h"

#include <set>

namespace {

std::set<HWND>& Live() {
    static std::set<HWND> live;
    return live;
}

DialogNode* Node(HWND window) {
    if (!IsDialogManagerWindow(window)) return nullptr;
    return static_cast<DialogNode*>(window->dialogData);
}

}  // namespace

bool IsDialogManagerWindow(HWND window) { return window != nullptr && Live().count(window) != 0; }
void RegisterDialogManagerWindow(HWND window) { Live().insert(window); }
void UnregisterDialogManagerWindow(HWND window) { Live().erase(window); }

DialogState* AsDialog(HWND window) {
    DialogNode* n = Node(window);
    return n && n->role == DialogNode::Role::Dialog ? static_cast<DialogState*>(n) : nullptr;
}
ControlState* AsControl(HWND window) {
    DialogNode* n = Node(window);
    return n && n->role == DialogNode::Role::Control ? static_cast<ControlState*>(n) : nullptr;
}
ForeignOwnerState* AsForeignOwner(HWND window) {
    DialogNode* n = Node(window);
    return n && n->role == DialogNode::Role::ForeignOwner ? static_cast<ForeignOwnerState*>(n) : nullptr;
}

BOOL SendToDialogProc(DialogState& dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    ProfileWriteGathering gathering;
    return dialog.proc ? dialog.proc(dialog.handle, message, wParam, lParam) : FALSE;
}

BOOL SendCommand(DialogState& dialog, WORD id, WORD code, HWND control) {
    const WPARAM wParam = static_cast<WPARAM>(id) | (static_cast<WPARAM>(code) << 16);
    return SendToDialogProc(dialog, WM_COMMAND, wParam, reinterpret_cast<LPARAM>(control));
}

int MulDivRounded(int a, int b, int c) {
    if (c == 0) return -1;
    const long long p = static_cast<long long>(a) * b;
    const bool negative = (p < 0) != (c < 0);
    const long long magnitude = p < 0 ? -p : p;
    const long long divisor = c < 0 ? -static_cast<long long>(c) : c;
    const long long q = (magnitude + divisor / 2) / divisor;  // halves away from zero
    return static_cast<int>(negative ? -q : q);
}
