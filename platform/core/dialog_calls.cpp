// The dialog calls on Linux: each goes to the dialog manager that is installed (backend.h).
//   DialogBoxParamA: the modal dialog of a template; -1 without a dialog manager.
//   EndDialog, GetDlgItem, SendMessageA, SetDlgItemInt, GetDlgItemInt, CheckDlgButton,
//     IsDlgButtonChecked, SetScrollRange, SetScrollPos: as the dialog manager answers them
//     (dialog/dialog_controls.cpp); without one FALSE, 0 or null, as for a window that is no
//     dialog (GetDlgItemInt also says it translated nothing).
// Left out: modeless dialogs, every other dialog call.
#include "backend.h"

namespace {
DialogBackend* installed = nullptr;
}  // namespace

DialogBackend* CurrentDialogBackend() { return installed; }
void InstallDialogBackend(DialogBackend* backend) { installed = backend; }

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM initParam) {
    return installed ? installed->DialogBox(instance, templateName, owner, proc, initParam) : -1;
}
BOOL EndDialog(HWND dialog, INT_PTR result) { return installed ? installed->End(dialog, result) : FALSE; }
HWND GetDlgItem(HWND dialog, int id) { return installed ? installed->Item(dialog, id) : nullptr; }
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return installed ? installed->Send(window, message, wParam, lParam) : 0;
}
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    return installed ? installed->SetItemInt(dialog, id, value, isSigned) : FALSE;
}
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    if (installed) return installed->GetItemInt(dialog, id, translated, isSigned);
    if (translated != nullptr) *translated = FALSE;
    return 0;
}
BOOL CheckDlgButton(HWND dialog, int id, UINT check) { return installed ? installed->CheckButton(dialog, id, check) : FALSE; }
UINT IsDlgButtonChecked(HWND dialog, int id) { return installed ? installed->IsButtonChecked(dialog, id) : BST_UNCHECKED; }
int SetScrollRange(HWND window, int bar, int minPos, int maxPos, BOOL redraw) {
    return installed ? installed->SetScrollRange(window, bar, minPos, maxPos, redraw) : FALSE;
}
int SetScrollPos(HWND window, int bar, int pos, BOOL redraw) {
    return installed ? installed->SetScrollPos(window, bar, pos, redraw) : 0;
}
