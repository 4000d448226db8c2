#include "config/store.h"

#include "config/settings.h"
#include "res/resource.h"

SettingNamesRecord SettingNames;

void LoadSettingNames() {
    SettingNamesRecord& n = SettingNames;
    LoadStringA(hMainInstance, SectionString, n.Section, sizeof n.Section);
    LoadStringA(hMainInstance, ProfileFileString, n.ProfileFile, sizeof n.ProfileFile);
    LoadStringA(hMainInstance, DescriptionString, n.Description, sizeof n.Description);
    LoadStringA(hMainInstance, SpeedKeyString, n.SpeedKey, sizeof n.SpeedKey);
    LoadStringA(hMainInstance, RandomKeyString, n.RandomKey, sizeof n.RandomKey);
    LoadStringA(hMainInstance, NumGalaxyKeyString, n.NumGalaxyKey, sizeof n.NumGalaxyKey);
    LoadStringA(hMainInstance, WrapKeyString, n.WrapKey, sizeof n.WrapKey);
    LoadStringA(hMainInstance, EraseKeyString, n.EraseKey, sizeof n.EraseKey);
    LoadStringA(hMainInstance, StarSizeKeyString, n.StarSizeKey, sizeof n.StarSizeKey);
    LoadStringA(hMainInstance, ClsKeyString, n.ClsKey, sizeof n.ClsKey);
}

namespace {
INT Load(LPCSTR key, INT defaultValue) {
    return ProfileValue(ProfileRead, SettingNames.Section, key, defaultValue, SettingNames.ProfileFile);
}
void Save(LPCSTR key, INT value) {
    ProfileValue(ProfileWrite, SettingNames.Section, key, value, SettingNames.ProfileFile);
}
}  // namespace

// StarSize is saved but never loaded.
BOOL LoadSettings() {
    const SettingNamesRecord& n = SettingNames;
    SaverSettings.Speed = static_cast<WORD>(Load(n.SpeedKey, DefaultSpeed));
    SaverSettings.Random = Load(n.RandomKey, DefaultRandom);
    SaverSettings.NumGalaxy = Load(n.NumGalaxyKey, DefaultNumGalaxy);
    SaverSettings.Wrap = Load(n.WrapKey, DefaultWrap);
    SaverSettings.Erase = Load(n.EraseKey, DefaultErase);
    SaverSettings.Cls = Load(n.ClsKey, DefaultCls);
    return TRUE;
}

// NumGalaxy and StarSize are stored with their lowest bit set (OR 1, not +1): 0 is stored as 1,
// an even count as the odd one above it. While a message is handled the platform only gathers
// the seven writes; the flush then puts them in the file as one replacement, and its answer,
// not the writes' own, says whether they got there.
BOOL SaveSettings() {
    const SettingNamesRecord& n = SettingNames;
    Save(n.SpeedKey, static_cast<INT>(static_cast<UINT>(SaverSettings.Speed)));
    Save(n.RandomKey, SaverSettings.Random);
    Save(n.NumGalaxyKey, SaverSettings.NumGalaxy | 1);
    Save(n.StarSizeKey, SaverSettings.StarSize | 1);
    Save(n.WrapKey, SaverSettings.Wrap);
    Save(n.EraseKey, SaverSettings.Erase);
    Save(n.ClsKey, SaverSettings.Cls);
    return WritePrivateProfileStringA(nullptr, nullptr, nullptr, n.ProfileFile);
}

// The profile is touched only when the file name's eighth character is '.', as in
// "control.ini"; otherwise reads give the default and writes do nothing.
INT ProfileValue(INT mode, LPCSTR section, LPCSTR key, INT value, LPCSTR fileName) {
    bool inUse = false;
    for (int i = 0; i <= 7; ++i) {
        if (fileName[i] == '\0') break;
        if (i == 7) inUse = fileName[i] == '.';
    }
    if (mode == ProfileWrite) {
        if (inUse) WriteProfileValue(section, key, value, fileName);
        return value;
    }
    if (!inUse) return value;
    return static_cast<INT>(GetPrivateProfileIntA(section, key, value, fileName));
}

void WriteProfileValue(LPCSTR section, LPCSTR key, INT value, LPCSTR fileName) {
    CHAR text[40];
    wsprintfA(text, "%u", static_cast<UINT>(value));
    WritePrivateProfileStringA(section, key, text, fileName);
}
