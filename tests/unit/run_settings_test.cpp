// Settings options as the saver reads them: an option must load into SaverSettings exactly as
// the matching profile line does, leave every other setting to the profile, and write nothing.
#include "config/settings.h"
#include "config/store.h"
#include "platform/host/command_line.h"
#include "app/run_settings.h"
#include "platform/profile/profile.h"
#include "platform/profile/profile_overrides.h"
#include "platform/win.h"
#include "profile_fixture.h"

#include <filesystem>
#include <fstream>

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

// The dialog opened while ~/.xscreensaver lists Cosmoria: it loads what the daemon's entry runs,
// and its save (the seven writes gathered, as the dialog manager gathers them) reaches both the
// profile and that entry, which keeps the words and bytes that are not settings.
TEST_F(RunSettingsTest, TheDialogWorksOnXscreensaversLine) {
    const std::string home = root + "/home";
    std::filesystem::create_directories(home);
    const std::string list = home + "/.xscreensaver";
    // Around the entry: what must stay as it is.
    auto File = [](const std::string& entry) {
        return "mode:\t\tone\nselected:\t1\nprograms:\t\t\t\t\t\t\t\t      \\\n"
               "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n" + entry +
               "\t\t\t\tqix --root\t\t\t\t    \\n\\\n\n\npointerPollTime:\t0:00:05\n";
    };
    struct Case {
        const char* why;
        std::string entry;        // its lines in the list
        const char* message;      // what the link says, in part ("" for nothing)
        const char* loaded;       // what the dialog opens with
        const char* changes;      // made in the dialog before OK
        BOOL saved;               // SaveSettings' answer
        std::string entryAfter;   // the entry's lines after OK
        const char* reopened;     // what the dialog opens with next (the count of a random number
                                  // of galaxies is the profile's alone: the line says "random")
        mode_t mode = 0644;
    } cases[] = {
        {"wrapped by the settings program, with --defaults",
         "\t\t\t\tcosmoria --root --defaults --speed 50\t      \\\n"
         "\t\t\t\t  --wrap --galaxies 2 --scale 2\t\t    \\n\\\n",
         "", "Speed=50 Random=0 NumGalaxy=2 Wrap=1 Erase=0 Cls=1", "Speed=30 NumGalaxy=4 Wrap=0 Erase=1", TRUE,
         "\t\t\t\tcosmoria --root --defaults --scale 2 --speed 30 --galaxies 5 --trails\t\t    \\n\\\n",
         "Speed=30 Random=0 NumGalaxy=5 Wrap=0 Erase=1 Cls=1"},
        {"without --defaults: the profile fills in; the line then says it all",
         "\t\t\t\tcosmoria --root --trails\t\t\t\t    \\n\\\n", "",
         "Speed=5 Random=1 NumGalaxy=7 Wrap=0 Erase=1 Cls=0", "", TRUE,
         "\t\t\t\tcosmoria --root --defaults --speed 5 --trails --no-clear\t\t\t\t    \\n\\\n",
         "Speed=5 Random=1 NumGalaxy=3 Wrap=0 Erase=1 Cls=0"},
        {"back to the defaults: only the panel's own words stay",
         "\t\t\t\tcosmoria --root --defaults --galaxies 8 --fps\t\t\t\t    \\n\\\n", "",
         "Speed=20 Random=0 NumGalaxy=8 Wrap=0 Erase=0 Cls=1", "Random=1", TRUE,
         "\t\t\t\tcosmoria --root --defaults --fps\t\t\t\t    \\n\\\n",
         "Speed=20 Random=1 NumGalaxy=3 Wrap=0 Erase=0 Cls=1"},
        {"a command for a shell: the profile alone",
         "\t\t\t\tcosmoria --root --speed $S\t\t\t\t    \\n\\\n", "a command for a shell",
         "Speed=5 Random=1 NumGalaxy=7 Wrap=0 Erase=1 Cls=0", "Wrap=1", TRUE,
         "\t\t\t\tcosmoria --root --speed $S\t\t\t\t    \\n\\\n",
         "Speed=5 Random=1 NumGalaxy=7 Wrap=1 Erase=1 Cls=0"},
        {"a line that cannot run: the profile alone",
         "\t\t\t\tcosmoria --root --speed 500\t\t\t\t    \\n\\\n", "does not run: --speed must be",
         "Speed=5 Random=1 NumGalaxy=7 Wrap=0 Erase=1 Cls=0", "Wrap=1", TRUE,
         "\t\t\t\tcosmoria --root --speed 500\t\t\t\t    \\n\\\n",
         "Speed=5 Random=1 NumGalaxy=7 Wrap=1 Erase=1 Cls=0"},
        {"an entry that runs the dialog, not the saver: the profile alone",
         "\t\t\t\tcosmoria /c\t\t\t\t    \\n\\\n", "runs no saver",
         "Speed=5 Random=1 NumGalaxy=7 Wrap=0 Erase=1 Cls=0", "Wrap=1", TRUE,
         "\t\t\t\tcosmoria /c\t\t\t\t    \\n\\\n",
         "Speed=5 Random=1 NumGalaxy=7 Wrap=1 Erase=1 Cls=0"},
        {"a read-only list: shown, but the save fails and the list stays",
         "\t\t\t\tcosmoria --root --defaults --wrap\t\t\t\t    \\n\\\n", "",
         "Speed=20 Random=1 NumGalaxy=3 Wrap=1 Erase=0 Cls=1", "Wrap=0", FALSE,
         "\t\t\t\tcosmoria --root --defaults --wrap\t\t\t\t    \\n\\\n",
         "Speed=20 Random=1 NumGalaxy=3 Wrap=1 Erase=0 Cls=1", 0444},
    };
    ::setenv("HOME", home.c_str(), 1);
    for (const Case& c : cases) {
        profile_overrides::Clear();
        WriteProfile("control.ini", ProfileText({{"Speed", "5"}, {"Random", "1"}, {"NumGalaxy", "7"}, {"Wrap", "0"},
                                                 {"Erase", "1"}, {"Cls", "0"}}));
        std::filesystem::remove(list);
        std::ofstream(list, std::ios::binary) << File(c.entry);
        ::chmod(list.c_str(), c.mode);

        const std::string message = LinkSettingsToXscreensaver(home);
        if (*c.message == '\0') {
            EXPECT_EQ(message, "") << c.why;
        } else {
            EXPECT_NE(message.find(c.message), std::string::npos) << c.why << ": " << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << c.why;
        }
        EXPECT_EQ(Load(), c.loaded) << c.why;
        // The dialog's controls, then its OK.
        SaverSettingsRecord& s = SaverSettings;
        std::istringstream changes(c.changes);
        for (std::string pair; changes >> pair;) {
            const std::string key = pair.substr(0, pair.find('='));
            const int value = std::stoi(pair.substr(pair.find('=') + 1));
            if (key == "Speed") s.Speed = static_cast<WORD>(value);
            if (key == "Random") s.Random = value;
            if (key == "NumGalaxy") s.NumGalaxy = value;
            if (key == "Wrap") s.Wrap = value;
            if (key == "Erase") s.Erase = value;
        }
        const std::string inProfile = Loaded();
        BOOL saved = FALSE;
        {
            ProfileWriteGathering message;
            saved = SaveSettings();
        }
        EXPECT_EQ(saved, c.saved) << c.why;
        EXPECT_EQ(ReadFile(list), File(c.entryAfter)) << c.why;
        ::chmod(list.c_str(), 0644);
        // The profile holds what the dialog had, the count stored odd.
        profile_overrides::Clear();
        SaverSettings.NumGalaxy |= 1;
        const std::string stored = Loaded();
        EXPECT_EQ(Load(), stored) << c.why << ": the profile";
        // Opened again, the dialog shows what the line now runs.
        ASSERT_EQ(LinkSettingsToXscreensaver(home), message) << c.why;
        EXPECT_EQ(Load(), c.reopened) << c.why << " (the dialog had " << inProfile << ")";
    }
}
