/*
 * Turns the command line's settings into profile overrides: the file and section names are loaded
 * once, then each setting's text is set under its key.
 */
#include "run_settings.h"

#include "../profile_overrides.h"
#include "../win.h"

void UseSettingsForThisRun(const std::vector<SettingOverride>& settings) {
    CHAR file[64], section[64], key[64];
    LoadStringA(hMainInstance, ProfileFileStringId, file, sizeof file);
    LoadStringA(hMainInstance, ProfileSectionStringId, section, sizeof section);
    for (const SettingOverride& s : settings) {
        LoadStringA(hMainInstance, s.keyId, key, sizeof key);
        profile_overrides::Set(file, section, key, s.text);
    }
}
