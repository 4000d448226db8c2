#include "run_settings.h"

#include "platform/profile/profile_overrides.h"
#include "platform/win.h"
#include "res/resource.h"

namespace {

int KeyString(RunSetting setting) {
    switch (setting) {
        case RunSetting::Speed: return SpeedKeyString;
        case RunSetting::Random: return RandomKeyString;
        case RunSetting::NumGalaxy: return NumGalaxyKeyString;
        case RunSetting::Wrap: return WrapKeyString;
        case RunSetting::Erase: return EraseKeyString;
        case RunSetting::Cls: return ClsKeyString;
    }
    return SpeedKeyString;
}

}  // namespace

void UseSettingsForThisRun(const std::vector<SettingOverride>& settings) {
    CHAR file[64], section[64], key[64];
    LoadStringA(hMainInstance, ProfileFileString, file, sizeof file);
    LoadStringA(hMainInstance, SectionString, section, sizeof section);
    for (const SettingOverride& s : settings) {
        LoadStringA(hMainInstance, KeyString(s.setting), key, sizeof key);
        profile_overrides::Set(file, section, key, s.text);
    }
}
