// The seams between the platform calls and whatever answers them: a display host (display/ and
// an output) or the offscreen host (offscreen.cpp: render, tests) for timers, message boxes and
// closing; the dialog manager (dialog/) for the dialog calls. window.cpp and dialog_calls.cpp
// forward here; the program never learns which host runs.
#pragma once

#include "../win.h"

class HostBackend {
public:
    virtual ~HostBackend() = default;
    // A timer was started or restarted (period already raised to the 10 ms floor).
    virtual void TimerSet(HWND window, UINT_PTR id, UINT periodMs) = 0;
    virtual void TimerKilled(HWND window, UINT_PTR id) = 0;
    // A modal box with one OK button; returns IDOK.
    virtual int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) = 0;
    // DefaultSaverProc decided to end the saver (full screen, user input).
    virtual void CloseRequested(HWND window) = 0;
};

// The offscreen host answers when no other is installed.
HostBackend& CurrentBackend();
void InstallBackend(HostBackend* backend);  // nullptr: back to the offscreen host

// The dialog calls of win.h, answered by the dialog manager that is installed. With none (the
// render, the saver modes, programs built without Qt) each fails as a call on a window that is
// no dialog: DialogBoxParamA gives -1, the others 0, FALSE or null.
class DialogBackend {
public:
    virtual ~DialogBackend() = default;
    virtual INT_PTR DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM initParam) = 0;
    virtual BOOL End(HWND dialog, INT_PTR result) = 0;
    virtual HWND Item(HWND dialog, int id) = 0;
    virtual LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual BOOL SetItemInt(HWND dialog, int id, UINT value, BOOL isSigned) = 0;
    virtual UINT GetItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) = 0;
    virtual BOOL CheckButton(HWND dialog, int id, UINT check) = 0;
    virtual UINT IsButtonChecked(HWND dialog, int id) = 0;
    virtual int SetScrollRange(HWND window, int bar, int minPos, int maxPos, BOOL redraw) = 0;
    virtual int SetScrollPos(HWND window, int bar, int pos, BOOL redraw) = 0;
};

// Null when no dialog manager is installed.
DialogBackend* CurrentDialogBackend();
void InstallDialogBackend(DialogBackend* backend);  // nullptr: none

// Pins the calendar time that GetCalendarTime reports (as --seed does); Unpin goes back to the
// real clock.
void PinCalendarTime(DWORD seconds);
void UnpinCalendarTime();
