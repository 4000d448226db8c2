// Settings options as the saver reads them: an option must load into SaverSettings exactly as
// the matching profile line does, leave every other setting to the profile, and write nothing.
#include "config/settings.h"
#include "config/store.h"
#include "platform/host/command_line.h"
#include "app/run_settings.h"
#include "platform/profile/profile_overrides.h"
#include "platform/win.h"
#include "profile_fixture.h"

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A profile with comments, another section and another key, to show none of it is touched.
std::string ProfileText(const std::map<std::string, std::string>& values) {
    // The foreign Speed=1 stands before the program's section, so a reader that ignored sections
    // would pick it up. The map gives the keys in alphabetical order, which doesn't matter to the
    // reader.
    std::string text = "; kept\n[Other]\nSpeed=1\n[Screen Saver.Cosmoria]\n";
    for (const auto& [key, value] : values) text += key + "=" + value + "\n";
    return text + "Mine=4\n";
}

// Lays changes such as "Random=0 NumGalaxy=2" over a copy of the map, replacing keys that exist
// and adding others. Pairs are split at blanks, so a value can't contain one; an empty string
// changes nothing.
std::map<std::string, std::string> With(std::map<std::string, std::string> values, const std::string& changes) {
    std::istringstream in(changes);
    for (std::string pair; in >> pair;) values[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
    return values;
}

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> args;
    std::istringstream in(line);
    for (std::string word; in >> word;) args.push_back(word);
    return args;
}

// Puts the loaded settings on one line, so that a single comparison covers six of them and a
// failure shows them all. StarSize is left out.
std::string Loaded() {
    const SaverSettingsRecord& s = SaverSettings;
    return "Speed=" + std::to_string(s.Speed) + " Random=" + std::to_string(s.Random) + " NumGalaxy=" +
           std::to_string(s.NumGalaxy) + " Wrap=" + std::to_string(s.Wrap) + " Erase=" + std::to_string(s.Erase) +
           " Cls=" + std::to_string(s.Cls);
}

class RunSettingsTest : public ProfileTest {
protected:
    // The overrides and SaverSettings are global and would outlast the test, so they are reset
    // here. The base call must stay, as it restores the environment and removes the folder.
    void TearDown() override {
        profile_overrides::Clear();
        SaverSettings = SaverSettingsRecord{};
        ProfileTest::TearDown();
    }
    // What the saver's window creation loads.
    static std::string Load() {
        // Starting from a blank record keeps values of an earlier Load from passing as newly read
        // ones.
        SaverSettings = SaverSettingsRecord{};
        LoadSettingNames();
        LoadSettings();
        return Loaded();
    }
};

}  // namespace

// Each row loads three times: from a profile with the matching lines written in, from the starting
// profile alone, and from that profile with the options applied. The first and third must agree.
// For "--galaxies 2" both give Random=0 and NumGalaxy=2, with Speed still 50 from the profile.
TEST_F(RunSettingsTest, AnOptionReadsAsItsProfileLine) {
    const std::map<std::string, std::string> base = {{"Speed", "50"}, {"Random", "1"}, {"NumGalaxy", "5"},
                                                     {"StarSize", "1"}, {"Wrap", "0"}, {"Erase", "0"},
                                                     {"Cls", "1"}};
    struct Case {
        const char* options;
        const char* profileBefore;  // changes to the base profile the run starts from
        const char* profileLines;   // the lines that the options stand for
    } cases[] = {
        {"--speed 7", "", "Speed=7"},
        {"--speed 0", "", "Speed=0"},
        {"--speed 99", "", "Speed=99"},
        {"--galaxies 2", "", "Random=0 NumGalaxy=2"},
        {"--galaxies 8", "Random=0", "NumGalaxy=8"},
        {"--galaxies random", "Random=0", "Random=1"},
        {"--wrap", "", "Wrap=1"},
        {"--no-wrap", "Wrap=1", "Wrap=0"},
        {"--trails", "", "Erase=1"},
        {"--no-trails", "Erase=1", "Erase=0"},
        {"--clear", "Cls=0", "Cls=1"},
        {"--no-clear", "", "Cls=0"},
        {"--speed 12 --galaxies 4 --wrap --trails --no-clear", "", "Speed=12 Random=0 NumGalaxy=4 Wrap=1 Erase=1 Cls=0"},
        // Values the profile gives in its own hand-edited ways are read the same way too.
        {"--galaxies 3", "Random=1 NumGalaxy=7x", "Random=0 NumGalaxy=3"},
    };
    for (const Case& c : cases) {
        const std::map<std::string, std::string> before = With(base, c.profileBefore);
        WriteProfile("control.ini", ProfileText(With(before, c.profileLines)));
        const std::string fromProfile = Load();

        // The starting profile goes back before the options are used; with the reference lines
        // still in the file, the options could do nothing and the row would pass.
        const std::string text = ProfileText(before);
        WriteProfile("control.ini", text);
        const std::string fromProfileAlone = Load();
        CommandLine command = ParseCommandLine(Split(std::string("/s ") + c.options), nullptr);
        ASSERT_EQ(command.mode, HostMode::FullScreen) << c.options << ": " << command.error;
        UseSettingsForThisRun(command.settings);
        const std::string fromOptions = Load();
        // Has to come before the next row, whose first Load must see the file alone.
        profile_overrides::Clear();

        EXPECT_EQ(fromOptions, fromProfile) << c.options << " does not read as the line(s) " << c.profileLines;
        // Guards the row itself: if the options matched what the profile already says, the check
        // above would hold even if they were ignored. That is why "--no-wrap" starts from Wrap=1.
        EXPECT_NE(fromOptions, fromProfileAlone) << c.options << " changed nothing (the case shows no fault)";
        EXPECT_EQ(ReadProfile("control.ini"), text) << c.options << " changed the profile";
    }
}

// No profile is written here, so the keys without an option fall back to their defaults.
TEST_F(RunSettingsTest, OptionsNeedNoProfileAndMakeNone) {
    CommandLine command = ParseCommandLine(Split("--root --speed 5 --galaxies 6"), nullptr);
    ASSERT_EQ(command.mode, HostMode::Background) << command.error;
    UseSettingsForThisRun(command.settings);
    // The rest are the defaults, as with no profile at all.
    EXPECT_EQ(Load(), "Speed=5 Random=0 NumGalaxy=6 Wrap=0 Erase=0 Cls=1");
    // Even an empty profile folder would show up as an entry.
    EXPECT_TRUE(Snapshot().empty()) << "the run made files in the configuration folder";
}

// With --defaults (the settings panel's lines) a key the options leave out reads as its default,
// never as the profile's value; without it, as the profile's.
TEST_F(RunSettingsTest, DefaultsLeaveNothingToTheProfile) {
    // Each of these values differs from its default, such as Speed 50 against 20 and Cls 0 against
    // 1, so the loaded line shows where each setting came from.
    WriteProfile("control.ini", ProfileText({{"Speed", "50"}, {"Random", "0"}, {"NumGalaxy", "1"}, {"Wrap", "1"},
                                             {"Erase", "1"}, {"Cls", "0"}}));
    struct Case {
        const char* options;
        const char* loaded;
    } cases[] = {
        {"--root --defaults", "Speed=20 Random=1 NumGalaxy=3 Wrap=0 Erase=0 Cls=1"},
        {"--root --defaults --galaxies random", "Speed=20 Random=1 NumGalaxy=3 Wrap=0 Erase=0 Cls=1"},
        {"--root --defaults --galaxies 4 --trails", "Speed=20 Random=0 NumGalaxy=4 Wrap=0 Erase=1 Cls=1"},
        {"--root --defaults --speed 10 --wrap --no-clear", "Speed=10 Random=1 NumGalaxy=3 Wrap=1 Erase=0 Cls=0"},
        {"--defaults --root --speed 99 --galaxies 8 --wrap --trails --no-clear",
         "Speed=99 Random=0 NumGalaxy=8 Wrap=1 Erase=1 Cls=0"},
        {"--root --galaxies 4", "Speed=50 Random=0 NumGalaxy=4 Wrap=1 Erase=1 Cls=0"},
        {"--root", "Speed=50 Random=0 NumGalaxy=1 Wrap=1 Erase=1 Cls=0"},
    };
    const auto text = ReadProfile("control.ini");
    for (const Case& c : cases) {
        CommandLine command = ParseCommandLine(Split(c.options), nullptr);
        ASSERT_EQ(command.mode, HostMode::Background) << c.options << ": " << command.error;
        // The second argument carries --defaults. With "--galaxies 4 --trails" it makes Speed 20
        // rather than the profile's 50, while Random, NumGalaxy and Erase come from the options.
        UseSettingsForThisRun(command.settings, command.settingsDefaults);
        EXPECT_EQ(Load(), c.loaded) << c.options;
        profile_overrides::Clear();
        EXPECT_EQ(ReadProfile("control.ini"), text) << c.options << " changed the profile";
    }
}

// An override answers for one section of one file. The files hold 40, 41 and 42 and the option
// gives 3, so each result names its source, and the fallback 0 means that nothing was found.
TEST_F(RunSettingsTest, OnlyTheProgramsOwnKeysOfItsOwnProfileAreGiven) {
    WriteProfile("control.ini", "[Screen Saver.Cosmoria]\nSpeed=40\n[Other]\nSpeed=41\n");
    WriteProfile("other.ini", "[Screen Saver.Cosmoria]\nSpeed=42\n");
    UseSettingsForThisRun(ParseCommandLine(Split("/s --speed 3"), nullptr).settings);
    EXPECT_EQ(GetPrivateProfileIntA("Screen Saver.Cosmoria", "Speed", 0, "control.ini"), 3u);
    // Section and key names match without regard to case, as in the file.
    EXPECT_EQ(GetPrivateProfileIntA("screen saver.COSMORIA", "SPEED", 0, "control.ini"), 3u);
    EXPECT_EQ(GetPrivateProfileIntA("Other", "Speed", 0, "control.ini"), 41u);
    EXPECT_EQ(GetPrivateProfileIntA("Screen Saver.Cosmoria", "Speed", 0, "other.ini"), 42u);
    // The trailing blank makes this another file name: it gets neither the override nor the
    // contents of control.ini, and the fallback comes back.
    EXPECT_EQ(GetPrivateProfileIntA("Screen Saver.Cosmoria", "Speed", 0, "control.ini "), 0u);
}
