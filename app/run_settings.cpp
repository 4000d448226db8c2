#include "run_settings.h"

#include "platform/profile/profile_overrides.h"
#include "platform/startup/xscreensaver_file.h"
#include "platform/win.h"
#include "config/settings.h"
#include "res/resource.h"

#include <cstdio>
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

std::string StringOf(int id) {
    CHAR text[64];
    LoadStringA(hMainInstance, id, text, sizeof text);
    return text;
}

std::string EntryName(const CosmoriaLine& line, const XscreensaverFile& file) {
    return "entry " + std::to_string(line.position) + " of the programs: list in " + file.named;
}

// Why the dialog cannot set the entry, or "": the daemon must start it with these very words (no
// shell between), and they must run the saver.
std::string Unsettable(const CosmoriaLine& line, const CommandLine& command) {
    if (!line.plain) return "is a command for a shell";
    switch (command.mode) {
        case HostMode::Background:
        case HostMode::Preview:
        case HostMode::FullScreen: return "";
        case HostMode::Error: return "does not run: " + command.error;
        default: return "runs no saver";
    }
}

// The saved values into the entry the daemon runs: called once the dialog's save has landed in
// the profile, whose values are read back through it. The file is read afresh, so that what the
// daemon's own panel saved meanwhile stays; a failure is told on standard error (the dialog then
// says the settings could not be saved).
bool KeepInXscreensaverLine(const std::string& home) {
    XscreensaverFile file;
    std::string error;
    const std::string notKept = ": the settings are in " + StringOf(ProfileFileString) +
                                " but not in xscreensaver's programs: list";
    switch (ReadXscreensaverFile(home, file, error)) {
        case XscreensaverRead::Read: break;
        case XscreensaverRead::Missing: return true;  // gone with the list: nothing there runs Cosmoria
        case XscreensaverRead::Failed:
            std::fprintf(stderr, "cosmoria: %s%s\n", error.c_str(), notKept.c_str());
            return false;
    }
    const CosmoriaLine line = FindCosmoriaLine(file.text);
    if (!line.found) return true;
    const CommandLine command = ParseCommandLine(line.arguments, nullptr);
    if (const std::string why = Unsettable(line, command); !why.empty()) {
        std::fprintf(stderr, "cosmoria: %s %s now%s\n", EntryName(line, file).c_str(), why.c_str(), notKept.c_str());
        return false;
    }
    const std::string fileName = StringOf(ProfileFileString), section = StringOf(SectionString);
    auto value = [&](RunSetting setting) {
        return GetPrivateProfileIntA(section.c_str(), StringOf(KeyString(setting)).c_str(), DefaultOf(setting),
                                     fileName.c_str());
    };
    // Only what is not the default is said, as the panel says it: the line carries --defaults.
    std::vector<SettingValue> said;
    for (RunSetting setting : AllSettings) {
        uint32_t v = value(setting);
        if (setting == RunSetting::Speed) v &= 0xFFFF;  // as the store loads it
        const bool countMatters = setting == RunSetting::NumGalaxy && value(RunSetting::Random) == 0;
        if (v != static_cast<uint32_t>(DefaultOf(setting)) || countMatters) said.push_back({setting, v});
    }
    std::vector<std::string> words = WithoutSettingWords(line.arguments);
    if (!command.settingsDefaults) words.push_back("--defaults");
    for (const std::string& word : SettingWords(said)) words.push_back(word);
    const std::string text = SetCosmoriaArguments(file.text, words);
    if (text == file.text) return true;
    if (!ReplaceXscreensaverFile(file, text, error)) {
        std::fprintf(stderr, "cosmoria: %s%s\n", error.c_str(), notKept.c_str());
        return false;
    }
    return true;
}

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

std::string LinkSettingsToXscreensaver(const std::string& home) {
    if (home.empty()) return "";
    XscreensaverFile file;
    std::string error;
    switch (ReadXscreensaverFile(home, file, error)) {
        case XscreensaverRead::Read: break;
        case XscreensaverRead::Missing: return "";
        case XscreensaverRead::Failed:
            return "cosmoria: " + error + ": the dialog sets " + StringOf(ProfileFileString) +
                   " alone, whatever xscreensaver runs";
    }
    const CosmoriaLine line = FindCosmoriaLine(file.text);
    if (!line.found) return "";
    const std::string alone = "; the dialog sets " + StringOf(ProfileFileString) + " alone, and xscreensaver runs " +
                              "what that entry says";
    const CommandLine command = ParseCommandLine(line.arguments, nullptr);
    if (const std::string why = Unsettable(line, command); !why.empty())
        return "cosmoria: " + EntryName(line, file) + " " + why + alone;
    UseSettingsForThisRun(command.settings, command.settingsDefaults);
    profile_overrides::Link(StringOf(ProfileFileString), [home] { return KeepInXscreensaverLine(home); });
    return "";
}
