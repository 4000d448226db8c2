// The settings store: SaverSettings to and from the private profile, under names taken from
// the string table.
#pragma once

#include "platform/win.h"

struct SettingNamesRecord {
    CHAR Section[40];
    CHAR ProfileFile[30];
    CHAR Description[30];
    CHAR SpeedKey[20];
    CHAR RandomKey[20];
    CHAR NumGalaxyKey[20];
    CHAR WrapKey[20];
    CHAR EraseKey[20];
    CHAR StarSizeKey[20];
    CHAR ClsKey[20];
};
extern SettingNamesRecord SettingNames;

constexpr INT ProfileRead = 0;
constexpr INT ProfileWrite = 1;

void LoadSettingNames();
BOOL LoadSettings();
BOOL SaveSettings();
INT ProfileValue(INT mode, LPCSTR section, LPCSTR key, INT value, LPCSTR fileName);
void WriteProfileValue(LPCSTR section, LPCSTR key, INT value, LPCSTR fileName);
