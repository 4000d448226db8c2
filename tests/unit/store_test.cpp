// The settings store on a real profile in a temporary configuration folder: the names from the
// string table, the defaults, the stored forms, the gate on the file name, and what a save keeps.
#include "config/settings.h"
#include "config/store.h"
#include "platform/profile/profile.h"
#include "platform/core/testing.h"
#include "platform/win.h"
#include "profile_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// Compared byte for byte with what a first save writes, so the order of the keys and the line feed
// after the last one count too. StarSize stands fourth here but sixth in the record.
const char* const DefaultSection =
    "[Screen Saver.Cosmoria]\nSpeed=20\nRandom=1\nNumGalaxy=3\nStarSize=1\nWrap=0\nErase=0\nCls=1\n";

// The settings, their names and the platform's failure switches are globals that outlive a test,
// so the fixture clears them on both sides of it; without that, one test's values or a switch left
// on would reach the next.
class StoreTest : public ProfileTest {
protected:
    // The base fixture comes first. The names are cleared and then loaded again, because a test
    // may overwrite them, as the one on the file name's gate does, and both loading and saving go
    // by them.
    void SetUp() override {
        ProfileTest::SetUp();
        platform_testing::Reset();
        SaverSettings = SaverSettingsRecord{};
        SettingNames = SettingNamesRecord{};
        LoadSettingNames();
    }
    // Undoes SetUp in reverse: the globals and switches are cleared while the base fixture still
    // stands, and that one goes last.
    void TearDown() override {
        SaverSettings = SaverSettingsRecord{};
        SettingNames = SettingNamesRecord{};
        platform_testing::Reset();
        ProfileTest::TearDown();
    }
    // What the dialog's Defaults button leaves, StarSize included.
    static void SetDefaults() {
        // Filled by position: Speed, Random, NumGalaxy, Wrap, Erase, StarSize, Cls. The literal 1
        // is StarSize; a field added or moved in the record shifts these values without a word
        // from the compiler where the types agree.
        SaverSettings = SaverSettingsRecord{DefaultSpeed, DefaultRandom, DefaultNumGalaxy, DefaultWrap,
                                            DefaultErase, 1, DefaultCls};
    }
    // A missing file becomes a text that no expected profile equals, so a comparison fails with a
    // readable message instead of on an empty optional.
    std::string Profile() const { return ReadProfile("control.ini").value_or("(no profile)"); }
};

}  // namespace

// SetUp has already run LoadSettingNames; this checks what it left in the record. The keys are the
// ones looked up in the user's file, so a changed spelling would lose sight of settings already
// stored.
TEST_F(StoreTest, NamesComeFromTheStringTable) {
    const SettingNamesRecord& n = SettingNames;
    struct Case {
        const char* field;
        const char* expected;
    } cases[] = {
        {n.Section, "Screen Saver.Cosmoria"}, {n.ProfileFile, "control.ini"}, {n.Description, "Cosmoria"},
        {n.SpeedKey, "Speed"},                {n.RandomKey, "Random"},        {n.NumGalaxyKey, "NumGalaxy"},
        {n.WrapKey, "Wrap"},                  {n.EraseKey, "Erase"},          {n.StarSizeKey, "StarSize"},
        {n.ClsKey, "Cls"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.field, c.expected);
}

// SetUp zeroes the record, so the 20, 3 and 1s found here must come from the load. StarSize stays
// at that 0 because loading passes it over, although a save would store it as 1.
TEST_F(StoreTest, NoProfileLoadsTheDefaultsAndLeavesStarSizeAlone) {
    EXPECT_EQ(LoadSettings(), TRUE);
    EXPECT_EQ(SaverSettings.Speed, 20);
    EXPECT_EQ(SaverSettings.Random, 1);
    EXPECT_EQ(SaverSettings.NumGalaxy, 3);
    EXPECT_EQ(SaverSettings.Wrap, 0);
    EXPECT_EQ(SaverSettings.Erase, 0);
    EXPECT_EQ(SaverSettings.Cls, 1);
    EXPECT_EQ(SaverSettings.StarSize, 0) << "StarSize is never loaded";
    // Reading must leave no trace: neither the profile nor anything beside it may appear just
    // because the settings were asked for.
    EXPECT_TRUE(Snapshot().empty()) << "loading created something";
}

// With no file there yet, one save has to make the section heading and all seven keys. The OR with
// 1 applies to the value on its way out, not to the field, hence the record is checked again
// afterwards.
TEST_F(StoreTest, FirstSaveWritesTheEightLines) {
    SetDefaults();
    SaverSettings.StarSize = 0;  // stored as 1 all the same
    EXPECT_EQ(SaveSettings(), TRUE);
    EXPECT_EQ(Profile(), DefaultSection);
    EXPECT_EQ(SaverSettings.StarSize, 0) << "saving changed the record";
    EXPECT_EQ(SaverSettings.NumGalaxy, 3);
}

TEST_F(StoreTest, StoredFormsOfTheFields) {
    struct Case {
        // A pointer to an INT member cannot name a WORD, so the Speed rows leave it null and use
        // the speed column instead.
        INT SaverSettingsRecord::*field;  // null: Speed, which is a WORD
        INT value;
        WORD speed;
        const char* line;
        const char* why;
    } cases[] = {
        {&SaverSettingsRecord::NumGalaxy, 4, 20, "NumGalaxy=5", "an even count is stored as the odd one above"},
        {&SaverSettingsRecord::NumGalaxy, 0, 20, "NumGalaxy=1", "0 is stored as 1"},
        {&SaverSettingsRecord::NumGalaxy, 7, 20, "NumGalaxy=7", "an odd count is stored unchanged"},
        {&SaverSettingsRecord::NumGalaxy, 8, 20, "NumGalaxy=9", "OR 1, not a cap at 8"},
        {&SaverSettingsRecord::StarSize, 0, 20, "StarSize=1", "StarSize 0 is stored as 1"},
        {&SaverSettingsRecord::StarSize, 2, 20, "StarSize=3", "StarSize is OR 1 too"},
        {&SaverSettingsRecord::Random, -1, 20, "Random=4294967295", "a negative field is its unsigned 32 bits"},
        {&SaverSettingsRecord::Wrap, 1, 20, "Wrap=1", "a flag as it is"},
        {nullptr, 0, 65535, "Speed=65535", "Speed widened without sign"},
        {nullptr, 0, 0, "Speed=0", "Speed 0 is stored, not raised"},
    };
    // The file of the row before is still there. That does no harm, since a save writes all seven
    // keys and the record starts from the defaults again.
    for (const Case& c : cases) {
        SetDefaults();
        SaverSettings.Speed = c.speed;
        if (c.field != nullptr) SaverSettings.*c.field = c.value;
        SaveSettings();
        std::string text = Profile();
        // The line is searched with a line feed on both sides, so that it matches whole: "Speed=0"
        // cannot be found inside a longer line. Speed, the first key, has the heading's line feed
        // before it.
        EXPECT_NE(text.find(std::string("\n") + c.line + "\n"), std::string::npos) << c.why << "\n" << text;
    }
}

// 65636 is 65536 + 100, so a 16-bit Speed keeps 100. NumGalaxy is 32 bits wide, and 4294967295 has
// the same bits as -1.
TEST_F(StoreTest, LoadingKeepsSixteenBitsOfSpeedAndNeverReadsStarSize) {
    WriteProfile("control.ini",
                 "[Screen Saver.Cosmoria]\nSpeed=65636\nRandom=0\nNumGalaxy=4294967295\nStarSize=4\nWrap=1\n"
                 "Erase=1\nCls=0\n");
    // 9 is neither the file's 4 nor the 0 of a cleared record, so both a read and a reset of
    // StarSize would show.
    SaverSettings.StarSize = 9;
    LoadSettings();
    EXPECT_EQ(SaverSettings.Speed, 100) << "65636 keeps its low 16 bits";
    EXPECT_EQ(SaverSettings.Random, 0);
    EXPECT_EQ(SaverSettings.NumGalaxy, -1) << "the stored form of -1 reads back as -1";
    EXPECT_EQ(SaverSettings.Wrap, 1);
    EXPECT_EQ(SaverSettings.Erase, 1);
    EXPECT_EQ(SaverSettings.Cls, 0);
    EXPECT_EQ(SaverSettings.StarSize, 9) << "loading touched StarSize";
}

// The test is on one position, index 7, and not on the extension: "control.ini" has its dot there,
// "cosmos.ini" at 6, "settings.ini" at 8, and "control" has only its terminator. Through a closed
// gate a load gives the defaults and a save writes nothing.
TEST_F(StoreTest, AFileNameWithoutADotAtItsEighthCharacterClosesTheGate) {
    struct Case {
        const char* name;
        bool open;
        const char* why;
    } cases[] = {
        {"cosmos.ini", false, "a six-letter stem puts the dot at index 6"},
        {"settings.ini", false, "an eight-letter stem puts the dot at index 8"},
        {"a.ini", false, "fewer than eight characters never qualify"},
        {"", false, "an empty name"},
        {"control", false, "exactly seven characters"},
        {"abcdefg.ini", true, "a seven-letter stem, as in control.ini, opens it"},
    };
    const std::string stored = "[Screen Saver.Cosmoria]\nSpeed=77\nRandom=0\nNumGalaxy=5\nWrap=1\nErase=1\nCls=0\n";
    for (const Case& c : cases) {
        // Starts the row from nothing, or the files of earlier rows would be in its snapshot.
        std::filesystem::remove_all(Folder());
        if (c.name[0] != '\0') WriteProfile(c.name, stored);
        // Taken after the stored file is written, so for a closed gate it proves two things: no
        // new file appeared, and the one already there kept its contents.
        const auto before = Snapshot();
        // Replaces the name that LoadSettings and SaveSettings both use. The heading and keys stay
        // as loaded, so the file name alone decides the outcome.
        std::strcpy(SettingNames.ProfileFile, c.name);
        SaverSettings = SaverSettingsRecord{};
        LoadSettings();
        // The file really holds Speed=77 in the closed rows that have a name, so getting 20 there
        // shows that it was not read.
        EXPECT_EQ(SaverSettings.Speed, c.open ? 77 : 20) << c.why;
        EXPECT_EQ(SaverSettings.Random, c.open ? 0 : 1) << c.why;
        // 33 is neither the stored 77 nor the default 20, so finding it in the file can only come
        // from this save.
        SaverSettings.Speed = 33;
        SaveSettings();
        if (c.open) {
            EXPECT_EQ(ReadProfile(c.name).value_or("").find("Speed=33\n") != std::string::npos, true) << c.why;
        } else {
            EXPECT_EQ(Snapshot(), before) << c.why << ": a save through a closed gate changed the file system";
        }
    }
}

// The rows depend on their order: the first stores Speed=4 in control.ini, and the later reads of
// that file expect this 4. The value passed in is what gets written in write mode and the default
// in the others.
TEST_F(StoreTest, TheGateAnswersForEveryMode) {
    struct Case {
        INT mode;
        const char* file;
        INT value;
        INT expected;
        const char* why;
    } cases[] = {
        {ProfileWrite, "control.ini", 4, 4, "a write gives its value"},
        {ProfileWrite, "cosmos.ini", 5, 5, "a write through a closed gate gives its value too"},
        {ProfileRead, "control.ini", 99, 4, "a read gives the stored value"},
        {2, "control.ini", 99, 4, "any other mode reads"},
        {ProfileRead, "cosmos.ini", 99, 99, "a read through a closed gate gives the default"},
        {ProfileRead, "control.ini", -7, 4, "the default is not used when the key is there"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProfileValue(c.mode, "Screen Saver.Cosmoria", "Speed", c.value, c.file), c.expected) << c.why;
    // The second row's write returned 5 as if it had been stored; only the absence of the file
    // tells that it was not.
    EXPECT_FALSE(ReadProfile("cosmos.ini").has_value());
}

// The whole text is compared, so a key added a second time instead of replaced would fail, and so
// would a changed order. NumGalaxy 6 is stored as 6 OR 1 = 7.
TEST_F(StoreTest, ASecondSaveRewritesInPlace) {
    SetDefaults();
    SaveSettings();
    SaverSettings.Speed = 55;
    SaverSettings.NumGalaxy = 6;
    SaverSettings.Wrap = 1;
    SaverSettings.Cls = 0;
    SaveSettings();
    EXPECT_EQ(Profile(),
              "[Screen Saver.Cosmoria]\nSpeed=55\nRandom=1\nNumGalaxy=7\nStarSize=1\nWrap=1\nErase=0\nCls=0\n");
}

// The sample mixes what a rewrite could lose: CRLF line ends, lower-case names, a comment between
// two keys, a blank line after the section, and a last line with no line end.
TEST_F(StoreTest, ASaveKeepsOtherSectionsCommentsAndLineEnds) {
    const std::string before =
        "; shared profile\r\n"
        "[Desktop]\r\n"
        "Pattern=(None)\r\n"
        "\r\n"
        "[screen saver.cosmoria]\r\n"
        "speed=50\r\n"
        "; the user's own note\r\n"
        "Wrap=1\r\n"
        "\r\n"
        "[Screen Saver.Other]\r\n"
        "Speed=3";
    WriteProfile("control.ini", before);
    // Loading first brings Speed 50 and Wrap 1 into the record, so the save writes these back
    // unchanged, and the five keys the file lacks are the only difference.
    LoadSettings();
    EXPECT_EQ(SaverSettings.Speed, 50) << "section and key matched in any case";
    EXPECT_EQ(SaverSettings.Wrap, 1);
    SaverSettings.StarSize = 1;
    SaveSettings();
    // Keys already there keep their place and spelling, so "speed" stays lower-case. The missing
    // ones follow the section's last key, in the order of a save and before the blank line, and
    // take the file's CRLF.
    EXPECT_EQ(Profile(),
              "; shared profile\r\n"
              "[Desktop]\r\n"
              "Pattern=(None)\r\n"
              "\r\n"
              "[screen saver.cosmoria]\r\n"
              "speed=50\r\n"
              "; the user's own note\r\n"
              "Wrap=1\r\n"
              "Random=1\r\n"
              "NumGalaxy=3\r\n"
              "StarSize=1\r\n"
              "Erase=0\r\n"
              "Cls=1\r\n"
              "\r\n"
              "[Screen Saver.Other]\r\n"
              "Speed=3");
}

// A round trip is not the identity: 70000 - 65536 = 4464, and 4 OR 1 = 5. The file's StarSize=6 is
// lost, because the load skips it and the save stores the record's 0 as 1.
TEST_F(StoreTest, LoadThenSaveWritesBackWhatWasRead) {
    WriteProfile("control.ini",
                 "[Screen Saver.Cosmoria]\nSpeed=70000\nRandom=0\nNumGalaxy=4\nStarSize=6\nWrap=1\nErase=1\nCls=0\n");
    LoadSettings();
    SaveSettings();
    EXPECT_EQ(Profile(),
              "[Screen Saver.Cosmoria]\nSpeed=4464\nRandom=0\nNumGalaxy=5\nStarSize=1\nWrap=1\nErase=1\nCls=0\n")
        << "Speed comes back as its low 16 bits, an even NumGalaxy one higher, StarSize from memory OR 1";
}

// A profile holding more than the program's section, before and after one save.
const char* const OldProfile =
    "; the user's note\r\n[Desktop]\r\nPattern=(None)\r\n[Screen Saver.Cosmoria]\r\nSpeed=20\r\nRandom=1\r\n"
    "NumGalaxy=3\r\nStarSize=1\r\nWrap=0\r\nErase=0\r\nCls=1\r\n[Last]\r\nx = 1";
// Differs from the old text in six of the seven values; StarSize is 1 in both. A file with some
// values of each therefore equals neither, which is how a partial save is caught.
const char* const NewProfile =
    "; the user's note\r\n[Desktop]\r\nPattern=(None)\r\n[Screen Saver.Cosmoria]\r\nSpeed=40\r\nRandom=0\r\n"
    "NumGalaxy=5\r\nStarSize=1\r\nWrap=1\r\nErase=1\r\nCls=0\r\n[Last]\r\nx = 1";
// By position as in the record: Wrap 1, Erase 1, StarSize 0, Cls 0. StarSize 0 is written as 1, so
// the text above still fits.
const SaverSettingsRecord NewSettings{40, 0, 5, 1, 1, 0, 0};

// Lists the leftovers by their prefix. The leading dot keeps control.ini itself out of the list.
// The folder must exist, since directory_iterator throws when it cannot open it.
std::vector<std::string> Temporaries(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(".control.ini.", 0) == 0) found.push_back(name);
    }
    return found;
}

// SaveSettings as the dialog runs it: inside a message, so that the platform gathers the writes.
BOOL SaveInAMessage() {
    // It needs a name: an unnamed temporary would be gone at the semicolon, before SaveSettings
    // runs. As a local it lives until the result has been computed, so the whole save happens
    // within it.
    ProfileWriteGathering message;
    return SaveSettings();
}

// A save stopped at any step of its commit, as a death there would stop it, leaves the old seven
// values or the new seven with the rest of the file; the next save, even one that changes no
// byte, clears whatever the stop left beside the file.
TEST_F(StoreTest, ASaveStoppedAtAnyStepOfItsCommitLeavesTheOldOrTheNewFileWhole) {
    using platform_testing::FailAfter;
    using platform_testing::Switches;
    // Each row points at the switch for one step. The rename is the dividing line: stopped at it
    // or earlier, the old text must stand; stopped after it, the new text is already in place.
    struct Case {
        FailAfter Switches::*step;
        const char* left;
        const char* why;
    } cases[] = {
        {&Switches::profileFolders, OldProfile, "before the folders are made"},
        {&Switches::profileLock, OldProfile, "before the lock is taken"},
        {&Switches::profileSweep, OldProfile, "before old leftovers are swept"},
        {&Switches::profileRead, OldProfile, "before the profile is read"},
        {&Switches::profileTemporary, OldProfile, "before the temporary file exists"},
        {&Switches::profileWrite, OldProfile, "half-way through writing the temporary file"},
        {&Switches::profileSync, OldProfile, "before the temporary file is flushed"},
        {&Switches::profileRename, OldProfile, "before the rename"},
        {&Switches::profileFolderSync, NewProfile, "after the rename, before the folder is flushed"},
    };
    for (const Case& c : cases) {
        // Turns off the switch of the row before; otherwise two steps would be set to fail at
        // once.
        platform_testing::Reset();
        WriteProfile("control.ini", OldProfile);
        SaverSettings = NewSettings;
        (platform_testing::Fail().*c.step).remaining = 0;
        // A save must report failure even in the last row, where the new values can already be
        // read, since the folder was not yet flushed.
        EXPECT_EQ(SaveInAMessage(), FALSE) << c.why << ": a stopped save passed for a whole one";
        EXPECT_EQ(Profile(), c.left) << c.why;

        platform_testing::Reset();
        LoadSettings();  // what the file holds now, saved again: no byte changes
        // What was loaded has an odd NumGalaxy, and StarSize is stored as 1 again, so the text
        // comes out the same. The save must still do its sweep rather than stop early because
        // nothing changed.
        EXPECT_EQ(SaveInAMessage(), TRUE) << c.why;
        EXPECT_EQ(Profile(), c.left) << c.why << ": the unchanged save changed the file";
        EXPECT_TRUE(Temporaries(Folder()).empty()) << c.why << ": a leftover outlived the next save";

        // A save with real changes must then go through, which shows that the stopped one left no
        // lock or leftover that blocks later saves.
        SaverSettings = NewSettings;
        EXPECT_EQ(SaveInAMessage(), TRUE) << c.why;
        EXPECT_EQ(Profile(), NewProfile) << c.why;
    }
}

// Two processes save their own seven values over and over while this one reads the file: every
// read finds the file as it was, or one process's seven values whole with the rest untouched.
TEST_F(StoreTest, TwoProcessesSavingAtOnceLeaveOneSetWholeEachTime) {
    constexpr int Rounds = 200;
    // The two sets differ in every field but StarSize, so a file that mixes them matches neither
    // text. Both hold StarSize 0, stored as 1.
    const SaverSettingsRecord sets[2] = {{11, 0, 5, 1, 0, 0, 0}, {77, 1, 7, 0, 1, 0, 1}};
    const std::string texts[2] = {
        "; the user's note\r\n[Desktop]\r\nPattern=(None)\r\n[Screen Saver.Cosmoria]\r\nSpeed=11\r\n"
        "Random=0\r\nNumGalaxy=5\r\nStarSize=1\r\nWrap=1\r\nErase=0\r\nCls=0\r\n[Last]\r\nx = 1",
        "; the user's note\r\n[Desktop]\r\nPattern=(None)\r\n[Screen Saver.Cosmoria]\r\nSpeed=77\r\n"
        "Random=1\r\nNumGalaxy=7\r\nStarSize=1\r\nWrap=0\r\nErase=1\r\nCls=1\r\n[Last]\r\nx = 1",
    };
    WriteProfile("control.ini", OldProfile);
    pid_t children[2];
    for (int w = 0; w < 2; ++w) {
        children[w] = ::fork();
        ASSERT_GE(children[w], 0) << "fork failed";
        // The child has its own copy of memory, so only the file is shared. A failed check here
        // would not reach the parent; it counts failures and reports them by exit status. It
        // leaves through _exit so that it does not go on into the fixture's TearDown and clear the
        // folder the others still use.
        if (children[w] == 0) {
            SaverSettings = sets[w];
            int failures = 0;
            for (int round = 0; round < Rounds; ++round) {
                if (SaveInAMessage() != TRUE) ++failures;
                ::usleep(100);  // lets the other process in, even on one core
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
    }
    int reads = 0;
    int changes = 0;
    std::string last = OldProfile;
    std::vector<std::string> problems;
    int status[2] = {0, 0};
    bool done[2] = {false, false};
    while (!done[0] || !done[1]) {
        // After the first problem the reads stop but the loop goes on, so that both children are
        // still waited for.
        if (std::optional<std::string> text = ReadProfile("control.ini"); text && problems.empty()) {
            ++reads;
            if (*text != OldProfile && *text != texts[0] && *text != texts[1])
                problems.push_back("a mixed or torn file:\n" + *text);
            // Counts changes seen between successive reads, starting from the old text; the last
            // check relies on it.
            if (*text != last) ++changes;
            last = *text;
        }
        // WNOHANG returns 0 while a child still runs, so the reading continues meanwhile. The done
        // flag keeps a child that was already collected from being waited for again.
        for (int w = 0; w < 2; ++w)
            if (!done[w] && ::waitpid(children[w], &status[w], WNOHANG) == children[w]) done[w] = true;
    }
    for (const std::string& p : problems) ADD_FAILURE() << p << "\n(after " << reads << " reads)";
    // A child killed by a signal has no exit status of its own, so WIFEXITED is asked first.
    for (int w = 0; w < 2; ++w)
        EXPECT_TRUE(WIFEXITED(status[w]) && WEXITSTATUS(status[w]) == 0) << "process " << w << " saw a failed save";
    // Which process saves last is left to chance, so both texts are accepted, but the old one is
    // not.
    const std::string final = Profile();
    EXPECT_TRUE(final == texts[0] || final == texts[1]) << "the final file:\n" << final;
    EXPECT_TRUE(Temporaries(Folder()).empty());
    // If one process ran wholly after the other, the reader could see two changes at most: old to
    // first, first to second. A third proves that they alternated, without which the test would
    // show little about saving at once.
    EXPECT_GT(changes, 2) << "the reader hardly saw the processes take turns (" << reads << " reads)";
}

// The rows rewrite the same key, so the file stays at one section with one line. -1 and INT32_MIN
// show that the 32 bits are printed without a sign.
TEST_F(StoreTest, WriteProfileValueStoresUnsignedText) {
    struct Case {
        INT value;
        const char* text;
    } cases[] = {{0, "0"}, {20, "20"}, {-1, "4294967295"}, {INT32_MIN, "2147483648"}, {65535, "65535"}};
    for (const Case& c : cases) {
        WriteProfileValue("S", "k", c.value, "control.ini");
        EXPECT_EQ(Profile(), std::string("[S]\nk=") + c.text + "\n") << c.value;
    }
}

// The text of 1007 has 21 characters, so 22 is the smallest capacity that holds it whole. The
// result counts the characters copied, without the terminator.
TEST(LoadString, CopiesAtMostCapacityLessOneAndTerminates) {
    struct Case {
        UINT id;
        int capacity;
        const char* expected;  // null: nothing written at all
        int result;
        const char* why;
    } cases[] = {
        {1007, 40, "Screen Saver.Cosmoria", 21, "room to spare"},
        {1007, 22, "Screen Saver.Cosmoria", 21, "exactly room for the text and its terminator"},
        {1007, 21, "Screen Saver.Cosmori", 20, "one short: the last character goes"},
        {1007, 5, "Scre", 4, "capacity - 1 characters"},
        {1001, 2, "c", 1, "one character"},
        {1001, 1, "", 0, "only the terminator fits"},
        {1001, 0, nullptr, 0, "no room: the buffer is not touched"},
        {1001, -3, nullptr, 0, "a negative capacity: the buffer is not touched"},
        {1002, 30, "Cosmoria32", 10, "in the table though never loaded by the program"},
        {9999, 10, "", 0, "an unknown id leaves an empty text"},
    };
    for (const Case& c : cases) {
        char buffer[64];
        // A known filler makes bytes that were not written visible, both in a buffer left alone
        // and past the capacity.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(LoadStringA(hMainInstance, c.id, buffer, c.capacity), c.result) << c.why;
        // Nothing was written, not even a terminator, so the buffer is no C string to compare.
        // Leaving here also keeps a capacity of -3 from becoming a start index below.
        if (c.expected == nullptr) {
            EXPECT_EQ(buffer[0], 'x') << c.why;
            continue;
        }
        EXPECT_STREQ(buffer, c.expected) << c.why;
        for (int i = c.capacity; i < static_cast<int>(sizeof buffer); ++i)
            ASSERT_EQ(buffer[i], 'x') << c.why << ": written past the capacity at " << i;
    }
    EXPECT_EQ(LoadStringA(hMainInstance, 1, nullptr, 10), 0) << "a null buffer";
}

// The '|' in some formats makes padding on the right visible. The buffer has 1024 bytes: 1022
// blanks, the "7" and the terminator fill it exactly, so a larger output limit would write past
// its end.
TEST(FormatText, UnsignedTextAndWidths) {
    struct Case {
        const char* format;
        unsigned value;
        std::string expected;
        const char* why;
    } cases[] = {
        {"%u", 0, "0", "zero"},
        {"%u", 20, "20", "the store's own form"},
        {"%u", 4294967295u, "4294967295", "a field holding -1, as the store writes it"},
        {"%u", 2147483648u, "2147483648", "the top bit is not a sign"},
        {"%5u", 42, "   42", "a width pads on the left"},
        {"%-5u|", 42, "42   |", "'-' pads on the right"},
        {"%05u", 42, "00042", "'0' pads with zeros"},
        {"%100u", 7, std::string(99, ' ') + "7", "a wide field is not cut short"},
        {"%99999999999u", 7, std::string(1022, ' ') + "7", "an absurd width stops at the output limit"},
    };
    for (const Case& c : cases) {
        char buffer[1024];
        int n = wsprintfA(buffer, c.format, c.value);
        EXPECT_EQ(std::string(buffer), c.expected) << c.why;
        // The returned length is checked apart from the text, and it leaves out the terminator:
        // 1023 for the absurd width.
        EXPECT_EQ(n, static_cast<int>(c.expected.size())) << c.why;
    }
    // For text the order of flags must not matter: in "%0-6s" the '-' comes after the '0' and
    // still pads on the right, with blanks.
    struct TextCase {
        const char* format;
        const char* text;
        const char* expected;
    } texts[] = {{"%6s|", "ab", "    ab|"}, {"%-6s|", "ab", "ab    |"}, {"%0-6s|", "ab", "ab    |"}};
    for (const TextCase& c : texts) {
        char buffer[1024];
        wsprintfA(buffer, c.format, c.text);
        EXPECT_STREQ(buffer, c.expected) << "flags in any order before the width: " << c.format;
    }
}
