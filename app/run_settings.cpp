/*
 * Turns settings given on the command line into profile overrides. Each setting passes through a
 * string-table id to its key's text, and the value goes to profile_overrides under the file and
 * section names loaded from the same table. The two switches and the list below cover the same six
 * settings, so a new one has to be added to all three.
 */
#include "run_settings.h"

#include "platform/profile/profile_overrides.h"
#include "platform/win.h"
#include "config/settings.h"
#include "res/resource.h"

#include <string>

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
    // A setting without a case above would end up overriding the Speed key.
    return SpeedKeyString;
}

// The value loading gives a missing key (and the dialog's Defaults button).
int DefaultOf(RunSetting setting) {
    switch (setting) {
        case RunSetting::Speed: return DefaultSpeed;
        case RunSetting::Random: return DefaultRandom;
        case RunSetting::NumGalaxy: return DefaultNumGalaxy;
        case RunSetting::Wrap: return DefaultWrap;
        case RunSetting::Erase: return DefaultErase;
        case RunSetting::Cls: return DefaultCls;
    }
    return 0;
}

// A setting left out of this list keeps its profile value even when defaults are asked for.
constexpr RunSetting AllSettings[] = {RunSetting::Speed, RunSetting::Random, RunSetting::NumGalaxy,
                                      RunSetting::Wrap,  RunSetting::Erase,  RunSetting::Cls};

}  // namespace

void UseSettingsForThisRun(const std::vector<SettingOverride>& given, bool defaultsForTheRest) {
    std::vector<SettingOverride> settings = given;
    if (defaultsForTheRest)
        for (RunSetting setting : AllSettings) {
            bool named = false;
            // Searches given, not the growing copy: with only Speed given, the other five are
            // appended, six in all.
            for (const SettingOverride& s : given) named = named || s.setting == setting;
            if (!named) settings.push_back({setting, std::to_string(DefaultOf(setting))});
        }
    CHAR file[64], section[64], key[64];
    LoadStringA(hMainInstance, ProfileFileString, file, sizeof file);
    LoadStringA(hMainInstance, SectionString, section, sizeof section);
    for (const SettingOverride& s : settings) {
        LoadStringA(hMainInstance, KeyString(s.setting), key, sizeof key);
        profile_overrides::Set(file, section, key, s.text);
    }
}
