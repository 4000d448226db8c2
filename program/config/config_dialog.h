// The settings dialog's procedure and its helpers.
#pragma once

#include "platform/win.h"

// The controls of dialog template 2003 that hold settings.
constexpr int GalaxyFieldId = 1000;
constexpr int RandomBoxId = 1001;
constexpr int WrapBoxId = 1002;
constexpr int TrailsBoxId = 1003;
constexpr int StarSizeFieldId = 1008;
constexpr int DefaultsButtonId = 1100;
constexpr int ClearScreenBoxId = 1101;
constexpr int SpeedBarId = 1102;

BOOL SettingsToDialog(HWND dialog, HWND speedBar);
BOOL DialogToSettings(HWND dialog);
void LimitEditText(HWND dialog, int controlId, WORD limit);
