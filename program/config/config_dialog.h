// The settings dialog's procedure and its helpers.
#pragma once

#include "platform/win.h"
#include "res/resource.h"

BOOL SettingsToDialog(HWND dialog, HWND speedBar);
BOOL DialogToSettings(HWND dialog);
void LimitEditText(HWND dialog, int controlId, WORD limit);
