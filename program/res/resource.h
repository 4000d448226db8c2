// The program's resource ids, in one place (as a module's resource.h): the string table, dialog
// template 2003 and its controls, icon 100. res/ defines the resources under these ids, config/
// looks them up, and the host is handed the template's and the icon's in the SaverModule
// (saver/module.cpp).
#pragma once

// ---- the string table (res/strings.cpp)
constexpr int DescriptionString = 1;  // the saver's name: message-box captions
constexpr int SpeedKeyString = 100;   // the profile's key names, one per setting
constexpr int RandomKeyString = 101;
constexpr int NumGalaxyKeyString = 102;
constexpr int WrapKeyString = 103;
constexpr int EraseKeyString = 104;
constexpr int StarSizeKeyString = 105;
constexpr int ClsKeyString = 106;
constexpr int ProfileFileString = 1001;
constexpr int ShortNameString = 1002;  // in the table, never loaded
constexpr int SectionString = 1007;    // the profile's section

// ---- the settings dialog (res/dialog2003.cpp) and the controls of it that hold settings
constexpr int SettingsDialogId = 2003;
constexpr int GalaxyFieldId = 1000;
constexpr int RandomBoxId = 1001;
constexpr int WrapBoxId = 1002;
constexpr int TrailsBoxId = 1003;
constexpr int StarSizeFieldId = 1008;
constexpr int DefaultsButtonId = 1100;
constexpr int ClearScreenBoxId = 1101;
constexpr int SpeedBarId = 1102;

// ---- icons (res/icons.cpp)
constexpr int ProgramIconId = 100;  // the dialog shows it; the windows and the menu entry too
