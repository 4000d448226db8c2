#pragma once

#include "platform/win.h"

// Builds a new scene: colours, star counts, orientations, velocities, start positions, masses
// and star disks, all from the random source in one fixed order; then clears the window.
void ResetUniverse(HWND window, HDC context);
