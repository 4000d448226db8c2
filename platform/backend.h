// The one seam between the platform calls and whatever shows the saver: a display host (Qt on
// a screen, qt/) or the offscreen host (offscreen.cpp: render, tests). window.cpp forwards timers
// and message boxes here; the program never learns which host runs.
#pragma once

#include "win.h"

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

// Pins the calendar time that GetCalendarTime reports (as --seed does); Unpin goes back to the
// real clock.
void PinCalendarTime(DWORD seconds);
void UnpinCalendarTime();
