// The part of the screen-saver host that every way of showing the saver shares: creating and
// destroying the one saver window, the filter between the host and SaverWindowProc, and
// DefaultSaverProc's closing rule. No toolkit: the drawing modes and their outputs, Qt's window
// (qtwindow/), the render and the offscreen runs use it.
#pragma once

#include "../core/objects.h"

enum class SaverMode { Offscreen, FullScreen, Preview };

// The mode DefaultSaverProc works in; only full screen closes on input.
void SetSaverMode(SaverMode mode);

// Mouse movement of more than this many pixels from where the pointer first was ends a
// full-screen saver; smaller jitter does not.
constexpr int PointerSlack = 4;
// Where the pointer is when a full-screen saver starts (client coordinates): moves are measured
// from here instead of from the first move event. SetSaverMode forgets it.
void SetPointerOrigin(int x, int y);

// Creates the saver window of the given client size with the registered module's
// SaverWindowProc, and sends WM_CREATE. A refused creation (-1) is torn down at once
// (WM_DESTROY) and gives null; so does a surface that cannot be allocated, before WM_CREATE.
// Null tells why in *why when asked.
enum class CreateFailure { None, NoMemory, Refused };
HWND HostCreateSaverWindow(int width, int height, CreateFailure* why = nullptr);
// The one line on stderr for a screen's saver window that could not be made at that client size:
// the memory it would have taken (as much as a surface can have), or that it was refused.
void TellCreationFailure(CreateFailure why, int width, int height);
// Begins closing (no further timer message gets through), sends WM_DESTROY, frees the window.
void HostDestroySaverWindow(HWND window);
// Every message the host hands the program passes here: WM_SETTEXT never reaches it, and
// WM_TIMER only after creation succeeded and before closing began, after a yield.
LRESULT HostSendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Whether a WM_TIMER sent now would reach the program (created, not closing).
bool HostPassesTimer(HWND window);
// Marks the window as closing and tells the display host.
void HostBeginClose(HWND window);
