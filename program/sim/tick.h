#pragma once

#include "platform/win.h"

// One tick: rebuild when due, pull, drift, erase, project, wrap and plot every star, move the
// galaxy records, count.
void StepUniverse(HWND window);
