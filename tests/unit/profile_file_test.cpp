// The profile calls on real files in a temporary configuration folder: where profiles live,
// what reading gives, what writing keeps, and that no failure, crash or second writer loses or
// tears the file.
#include "platform/profile/profile.h"
#include "platform/profile/profile_overrides.h"
#include "platform/profile/profile_text.h"
#include "platform/core/testing.h"
#include "platform/win.h"
#include "profile_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

class ProfileFileTest : public ProfileTest {
protected:
    void SetUp() override {
        ProfileTest::SetUp();
        platform_testing::Reset();
    }
    void TearDown() override {
        platform_testing::Reset();
        ProfileTest::TearDown();
    }
};

std::vector<std::string> TemporaryFiles(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(".control.ini.", 0) == 0) found.push_back(name);
    }
    return found;
}

}  // namespace

TEST_F(ProfileFileTest, MissingFileSectionOrKeyGivesTheDefaultAndCreatesNothing) {
    EXPECT_EQ(GetPrivateProfileIntA("S", "k", 42, "control.ini"), 42u) << "no folder at all";
    EXPECT_EQ(GetPrivateProfileIntA("S", "k", -5, "control.ini"), static_cast<UINT>(-5)) << "the default's 32 bits";
    EXPECT_TRUE(Snapshot().empty()) << "reading created something";

    WriteProfile("control.ini", "[T]\nk=1\n[S]\nother=2\n");
    const auto before = Snapshot();
    EXPECT_EQ(GetPrivateProfileIntA("S", "k", 42, "other.ini"), 42u) << "no such file";
    EXPECT_EQ(GetPrivateProfileIntA("U", "k", 42, "control.ini"), 42u) << "no such section";
    EXPECT_EQ(GetPrivateProfileIntA("S", "k", 42, "control.ini"), 42u) << "no such key in the section";
    EXPECT_EQ(GetPrivateProfileIntA("s", "OTHER", 42, "control.ini"), 2u) << "names match in any case";
    EXPECT_EQ(GetPrivateProfileIntA(nullptr, "k", 42, "control.ini"), 42u);
    EXPECT_EQ(GetPrivateProfileIntA("S", nullptr, 42, "control.ini"), 42u);
    EXPECT_EQ(GetPrivateProfileIntA("S", "k", 42, nullptr), 42u);
    EXPECT_EQ(Snapshot(), before) << "reading changed the folder";
}

TEST_F(ProfileFileTest, OddStoredValuesReadByOneRule) {
    struct Case {
        const char* stored;
        UINT expected;
        const char* why;
    } cases[] = {
        {"12abc", 12, "digits up to the first other character"},
        {"-1", 0, "a sign is not a digit"},
        {"+3", 0, "a sign is not a digit"},
        {"", 0, "an empty value is present and reads as 0, not the default"},
        {" 7", 7, "leading blanks are skipped"},
        {"99999999999", 4294967295u, "past 32 bits reads as the largest 32-bit value"},
        {"4294967295", 4294967295u, "how a field holding -1 is stored"},
        {"65636", 65636, "the whole 32 bits come back; keeping 16 is the caller's business"},
    };
    for (const Case& c : cases) {
        WriteProfile("control.ini", std::string("[S]\nk=") + c.stored + "\n");
        EXPECT_EQ(GetPrivateProfileIntA("S", "k", 42, "control.ini"), c.expected) << c.why << ": \"" << c.stored << '"';
    }
}

TEST_F(ProfileFileTest, FirstWriteMakesThePrivateFolderAndFile) {
    ASSERT_EQ(WritePrivateProfileStringA("S", "k", "1", "control.ini"), TRUE);
    EXPECT_EQ(ReadProfile("control.ini"), "[S]\nk=1\n");
    EXPECT_EQ(ModeOf(Folder()), 0700u);
    EXPECT_EQ(ModeOf(PathOf("control.ini")), 0600u);
    EXPECT_EQ(GetPrivateProfileIntA("S", "k", 42, "control.ini"), 1u);
    EXPECT_TRUE(TemporaryFiles(Folder()).empty()) << "a temporary file was left behind";
}

TEST_F(ProfileFileTest, MissingConfigurationRootIsCreatedToo) {
    std::string deep = root + "/not/yet";
    ::setenv("XDG_CONFIG_HOME", deep.c_str(), 1);
    ASSERT_EQ(WritePrivateProfileStringA("S", "k", "3", "control.ini"), TRUE);
    EXPECT_EQ(ReadFile(deep + "/cosmoria/control.ini"), "[S]\nk=3\n");
}

TEST_F(ProfileFileTest, FolderFollowsTheConfigurationVariables) {
    const std::string home = root + "/home";
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    struct Case {
        std::optional<std::string> config;  // nothing: unset
        std::string expectedFolder;
        const char* why;
    } cases[] = {
        {std::nullopt, home + "/.config/cosmoria", "without XDG_CONFIG_HOME, under $HOME/.config"},
        {"", home + "/.config/cosmoria", "an empty XDG_CONFIG_HOME counts as unset"},
        {"relative/dir", home + "/.config/cosmoria", "a relative XDG_CONFIG_HOME is passed over"},
        {root, root + "/cosmoria", "XDG_CONFIG_HOME itself"},
    };
    for (const Case& c : cases) {
        if (c.config)
            ::setenv("XDG_CONFIG_HOME", c.config->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(home + "/.config");
        std::filesystem::remove_all(root + "/cosmoria");
        ASSERT_EQ(WritePrivateProfileStringA("S", "k", "5", "control.ini"), TRUE) << c.why;
        EXPECT_EQ(ReadFile(c.expectedFolder + "/control.ini"), "[S]\nk=5\n") << c.why;
        EXPECT_EQ(GetPrivateProfileIntA("S", "k", 42, "control.ini"), 5u) << c.why;
        const std::string other = c.config == root ? home + "/.config/cosmoria" : root + "/cosmoria";
        EXPECT_FALSE(std::filesystem::exists(other)) << c.why << ": written in the other folder too";
    }
    EXPECT_FALSE(std::filesystem::exists("relative")) << "a relative folder was made in the working folder";
}

TEST_F(ProfileFileTest, NamesOutsideTheFolderAreRefused) {
    // Files such a name could reach, each holding a value a leak would show.
    std::filesystem::create_directories(Folder() + "/sub");
    WriteProfile("sub/x.ini", "[S]\nk=7\n");
    {
        std::ofstream outside(root + "/x.ini");
        outside << "[S]\nk=7\n";
    }
    const std::string absolute = root + "/x.ini";
    const auto before = Snapshot();
    for (std::string name : {std::string("../x.ini"), std::string("sub/x.ini"), absolute, std::string(".."),
                             std::string("control.ini.lock"), std::string(""), std::string(".hidden")}) {
        EXPECT_EQ(GetPrivateProfileIntA("S", "k", 42, name.c_str()), 42u) << "read through " << name;
        EXPECT_EQ(WritePrivateProfileStringA("S", "k", "9", name.c_str()), FALSE) << "wrote through " << name;
    }
    EXPECT_EQ(Snapshot(), before) << "a refused name changed the file system";
}

TEST_F(ProfileFileTest, TheLongestSafeNameHasRoomForItsHelperFiles) {
    const std::string name(247, 'n');
    ASSERT_TRUE(profile_text::IsProfileFileNameSafe(name));
    ASSERT_EQ(WritePrivateProfileStringA("S", "k", "6", name.c_str()), TRUE) << "its temporary or lock file did not fit";
    EXPECT_EQ(GetPrivateProfileIntA("S", "k", 42, name.c_str()), 6u);
    ASSERT_EQ(WritePrivateProfileStringA("S", "k", "8", name.c_str()), TRUE);
    EXPECT_EQ(ReadProfile(name), "[S]\nk=8\n");
}

TEST_F(ProfileFileTest, ArgumentsThatWouldNotReadBackAreRefused) {
    WriteProfile("control.ini", "[S]\nk=1\n");
    const auto before = Snapshot();
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        const char* why;
    } cases[] = {
        {"S", "k", "1\n[Evil]", "a value with a line break would add a section"},
        {"S", "k", "1\r", "a value with a carriage return"},
        {"S]x", "k", "1", "a ']' in a section name would be read as the header's end"},
        {"S", "k=x", "1", "an '=' in a key would be read as the value's start"},
        {"S", ";k", "1", "a key that reads as a comment"},
        {"S", "", "1", "an empty key"},
        {"", "k", "1", "an empty section"},
        {nullptr, "k", "1", "no section (deleting is not offered)"},
        {"S", nullptr, "1", "no key (deleting is not offered)"},
        {"S", "k", nullptr, "no value (deleting is not offered)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WritePrivateProfileStringA(c.section, c.key, c.value, "control.ini"), FALSE) << c.why;
    EXPECT_EQ(Snapshot(), before) << "a refused write changed the file system";
}

TEST_F(ProfileFileTest, WritingKeepsEveryOtherByte) {
    const std::string original =
        "; settings of several programs\r\n"
        "[Other]\r\n"
        "Speed=999\r\n"
        "\r\n"
        "[Screen Saver.Cosmoria]\r\n"
        "speed=50\r\n"
        "; a note the user wrote\r\n"
        "[Last]\r\n"
        "x = 1";
    WriteProfile("control.ini", original);
    ASSERT_EQ(WritePrivateProfileStringA("Screen Saver.Cosmoria", "Speed", "20", "control.ini"), TRUE);
    ASSERT_EQ(WritePrivateProfileStringA("Screen Saver.Cosmoria", "Wrap", "1", "control.ini"), TRUE);
    ASSERT_EQ(WritePrivateProfileStringA("New", "k", "2", "control.ini"), TRUE);
    EXPECT_EQ(ReadProfile("control.ini"),
              "; settings of several programs\r\n"
              "[Other]\r\n"
              "Speed=999\r\n"
              "\r\n"
              "[Screen Saver.Cosmoria]\r\n"
              "speed=20\r\n"
              "Wrap=1\r\n"
              "; a note the user wrote\r\n"
              "[Last]\r\n"
              "x = 1\r\n"
              "[New]\r\n"
              "k=2");
}

TEST_F(ProfileFileTest, PermissionBitsAreKeptAndAnUnchangedValueRewritesNothing) {
    for (mode_t mode : {mode_t{0644}, mode_t{0640}, mode_t{0600}}) {
        WriteProfile("control.ini", "[S]\nk=1\n");
        ASSERT_EQ(::chmod(PathOf("control.ini").c_str(), mode), 0);
        ASSERT_EQ(WritePrivateProfileStringA("S", "k", "2", "control.ini"), TRUE);
        EXPECT_EQ(ModeOf(PathOf("control.ini")), mode) << "the rewritten file lost its permission bits";
        EXPECT_EQ(ReadProfile("control.ini"), "[S]\nk=2\n");
    }
    struct stat before {}, after {};
    ASSERT_EQ(::stat(PathOf("control.ini").c_str(), &before), 0);
    ASSERT_EQ(WritePrivateProfileStringA("S", "K", "2", "control.ini"), TRUE);
    ASSERT_EQ(::stat(PathOf("control.ini").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino) << "a write that changes no byte replaced the file";
}

TEST_F(ProfileFileTest, ProfilesThatAreNotRegularFilesAreNeitherReadNorReplaced) {
    // A link is read through but never replaced by a file of its own.
    const std::string target = root + "/elsewhere.ini";
    {
        std::ofstream out(target);
        out << "[S]\nk=3\n";
    }
    std::filesystem::create_directories(Folder());
    std::filesystem::create_symlink(target, PathOf("control.ini"));
    EXPECT_EQ(GetPrivateProfileIntA("S", "k", 42, "control.ini"), 3u);
    EXPECT_EQ(WritePrivateProfileStringA("S", "k", "4", "control.ini"), FALSE);
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf("control.ini")));
    EXPECT_EQ(ReadFile(target), "[S]\nk=3\n");

    // A folder where the profile should be.
    std::filesystem::create_directories(PathOf("dir.ini"));
    EXPECT_EQ(GetPrivateProfileIntA("S", "k", 42, "dir.ini"), 42u);
    EXPECT_EQ(WritePrivateProfileStringA("S", "k", "4", "dir.ini"), FALSE);
    EXPECT_TRUE(std::filesystem::is_directory(PathOf("dir.ini")));

    // A pipe: reading must not wait for a writer that never comes.
    ASSERT_EQ(::mkfifo(PathOf("pipe.ini").c_str(), 0600), 0);
    EXPECT_EQ(GetPrivateProfileIntA("S", "k", 42, "pipe.ini"), 42u);
    EXPECT_EQ(WritePrivateProfileStringA("S", "k", "4", "pipe.ini"), FALSE);
}

TEST_F(ProfileFileTest, AFileWhereTheFolderShouldBeFailsTheWrite) {
    {
        std::ofstream blocker(Folder());
        blocker << "not a folder";
    }
    EXPECT_EQ(GetPrivateProfileIntA("S", "k", 42, "control.ini"), 42u);
    EXPECT_EQ(WritePrivateProfileStringA("S", "k", "1", "control.ini"), FALSE);
    EXPECT_EQ(ReadFile(Folder()), "not a folder");
}

TEST_F(ProfileFileTest, AWriteStoppedBeforeItsRenameLeavesTheOldFile) {
    const std::string old = "[S]\r\nk=1\r\n; keep me\r\n";
    WriteProfile("control.ini", old);
    platform_testing::Fail().profileRename.remaining = 0;
    EXPECT_EQ(WritePrivateProfileStringA("S", "k", "2", "control.ini"), FALSE);
    EXPECT_EQ(ReadProfile("control.ini"), old) << "the old profile did not survive the stop";
    EXPECT_EQ(GetPrivateProfileIntA("S", "k", 42, "control.ini"), 1u);
    // What a crash at that point leaves: the whole new text in a temporary file beside it.
    std::vector<std::string> left = TemporaryFiles(Folder());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(ReadFile(Folder() + "/" + left[0]), "[S]\r\nk=2\r\n; keep me\r\n");

    // The next writer finishes the job and clears the leftover away.
    platform_testing::Reset();
    EXPECT_EQ(WritePrivateProfileStringA("S", "k", "3", "control.ini"), TRUE);
    EXPECT_EQ(ReadProfile("control.ini"), "[S]\r\nk=3\r\n; keep me\r\n");
    EXPECT_TRUE(TemporaryFiles(Folder()).empty()) << "a stale temporary file was kept";
}

// Files of the user's beside the profile, named as a temporary file of its commit could be
// (.control.ini. and six letters or digits, or more), stay whatever a save does; what a
// writer stopped at a step of its commit left is removed by the next save, and nothing else.
// With unnamed files, a stop before the rename's own step leaves nothing named at all.
TEST_F(ProfileFileTest, ASaveRemovesOnlyWhatADeadWritersCommitLeft) {
    using platform_testing::FailAfter;
    using platform_testing::Switches;
    const std::map<std::string, std::string> users = {
        {".control.ini.backup", "[S]\nk=0\n; kept by hand\n"},
        {".control.ini.before", "[S]\nk=-1\n"},
        {".control.ini.Ab12Cd", "six letters and digits, as a temporary file's\n"},
        {".control.ini.old-one", "not six\n"},
    };
    struct Case {
        FailAfter Switches::*step;  // null: no stop
        bool named;                 // a file system without unnamed files
        bool leftover;              // the stop leaves a file beside the profile
        const char* why;
    } cases[] = {
        {nullptr, false, false, "a save that is not stopped"},
        {nullptr, true, false, "a save that is not stopped, named from the start"},
        {&Switches::profileWrite, false, false, "half-way through writing the unnamed file"},
        {&Switches::profileWrite, true, true, "half-way through writing the named file"},
        {&Switches::profileSync, false, false, "before the unnamed file is flushed"},
        {&Switches::profileSync, true, true, "before the named file is flushed"},
        {&Switches::profileRename, false, true, "before the rename, the file linked in"},
        {&Switches::profileRename, true, true, "before the rename, named from the start"},
    };
    auto others = [&] {
        std::vector<std::string> left;
        for (const std::string& name : TemporaryFiles(Folder()))
            if (users.count(name) == 0) left.push_back(name);
        return left;
    };
    for (const Case& c : cases) {
        platform_testing::Reset();
        std::filesystem::remove_all(Folder());
        WriteProfile("control.ini", "[S]\nk=1\n");
        for (const auto& [name, text] : users) WriteProfile(name, text);
        platform_testing::Fail().unnamedFile.remaining = c.named ? 0 : -1;
        if (c.step != nullptr) (platform_testing::Fail().*c.step).remaining = 0;
        EXPECT_EQ(WritePrivateProfileStringA("S", "k", "2", "control.ini"), c.step == nullptr ? TRUE : FALSE) << c.why;
        EXPECT_EQ(others().size(), c.leftover ? 1u : 0u) << c.why;

        platform_testing::Reset();
        EXPECT_EQ(WritePrivateProfileStringA("S", "k", "3", "control.ini"), TRUE) << c.why;
        EXPECT_EQ(ReadProfile("control.ini"), "[S]\nk=3\n") << c.why;
        EXPECT_TRUE(others().empty()) << c.why << ": the leftover outlived the next save";
        for (const auto& [name, text] : users) EXPECT_EQ(ReadProfile(name), text) << c.why << ": " << name;
    }
}

// A leftover whose name a file of the user's took in the meantime is that file: it stays.
TEST_F(ProfileFileTest, ALeftoversNameTakenByAnotherFileKeepsThatFile) {
    WriteProfile("control.ini", "[S]\nk=1\n");
    platform_testing::Fail().profileRename.remaining = 0;
    EXPECT_EQ(WritePrivateProfileStringA("S", "k", "2", "control.ini"), FALSE);
    std::vector<std::string> left = TemporaryFiles(Folder());
    ASSERT_EQ(left.size(), 1u);
    ASSERT_EQ(::unlink(PathOf(left[0]).c_str()), 0);
    WriteProfile(left[0], "the user's own\n");

    platform_testing::Reset();
    EXPECT_EQ(WritePrivateProfileStringA("S", "k", "3", "control.ini"), TRUE);
    EXPECT_EQ(ReadProfile(left[0]), "the user's own\n");
    EXPECT_EQ(ReadProfile("control.ini"), "[S]\nk=3\n");
}

TEST_F(ProfileFileTest, WritesInAMessageWaitForItsEndAndArriveInOneReplacement) {
    const std::string old = "[S]\nk=1\n; keep\n";
    WriteProfile("control.ini", old);
    platform_testing::Fail().profileRename.remaining = 1;  // a second replacement would stop
    {
        ProfileWriteGathering message;
        EXPECT_EQ(WritePrivateProfileStringA("S", "k", "2", "control.ini"), TRUE);
        EXPECT_EQ(WritePrivateProfileStringA("N", "j", "3", "control.ini"), TRUE);
        EXPECT_EQ(WritePrivateProfileStringA("S", "k=x", "5", "control.ini"), FALSE) << "a bad write is refused at once";
        {
            ProfileWriteGathering nested;  // a message handled while another is
            EXPECT_EQ(WritePrivateProfileStringA("S", "k", "4", "control.ini"), TRUE);
        }
        EXPECT_EQ(ReadProfile("control.ini"), old) << "the file changed before the outermost message ended";
        EXPECT_EQ(GetPrivateProfileIntA("S", "k", 42, "control.ini"), 1u) << "a read sees the file, not the notes";
    }
    EXPECT_EQ(ReadProfile("control.ini"), "[S]\nk=4\n; keep\n[N]\nj=3\n") << "the writes, in their order, in one go";
    EXPECT_TRUE(TemporaryFiles(Folder()).empty());
}

// The flush's answer is the answer of its own commit, whatever the file happens to hold; the
// writes of a failed commit are dropped, not committed later.
TEST_F(ProfileFileTest, AFlushCommitsAtOnceAndAnswersForThatCommit) {
    using platform_testing::FailAfter;
    using platform_testing::Switches;
    struct Case {
        FailAfter Switches::*stop;  // null: none
        const char* before;
        BOOL flushed;
        const char* after;
        const char* why;
    } cases[] = {
        {nullptr, "[S]\nk=1\n", TRUE, "[S]\nk=2\n", "the commit wrote the file"},
        {nullptr, "[S]\nk=2\n", TRUE, "[S]\nk=2\n", "the commit found the value there and wrote nothing"},
        {&Switches::profileRename, "[S]\nk=1\n", FALSE, "[S]\nk=1\n", "the commit stopped before its rename"},
        {&Switches::profileLock, "[S]\nk=2\n", FALSE, "[S]\nk=2\n",
         "the file holds the value already, but this commit never had the lock"},
    };
    for (const Case& c : cases) {
        platform_testing::Reset();
        WriteProfile("control.ini", c.before);
        if (c.stop != nullptr) (platform_testing::Fail().*c.stop).remaining = 0;
        {
            ProfileWriteGathering message;
            EXPECT_EQ(WritePrivateProfileStringA("S", "k", "2", "control.ini"), TRUE) << c.why;
            EXPECT_EQ(WritePrivateProfileStringA(nullptr, nullptr, nullptr, "control.ini"), c.flushed) << c.why;
            EXPECT_EQ(ReadProfile("control.ini"), c.after) << c.why;
            platform_testing::Reset();
            EXPECT_EQ(WritePrivateProfileStringA(nullptr, nullptr, nullptr, "control.ini"), TRUE) << c.why << ": nothing waits";
        }
        EXPECT_EQ(ReadProfile("control.ini"), c.after) << c.why << ": the message's end committed the dropped write";
    }
    std::filesystem::remove_all(Folder());
    EXPECT_EQ(WritePrivateProfileStringA(nullptr, nullptr, nullptr, "control.ini"), TRUE) << "nothing waits";
    EXPECT_EQ(WritePrivateProfileStringA(nullptr, nullptr, nullptr, nullptr), FALSE) << "no file to flush";
    EXPECT_TRUE(Snapshot().empty()) << "a flush of nothing changed the file system";
}

// A profile whose values for this run came from a place that must hold the saved ones too: a
// commit that landed forgets those values (reads go to the file) and then asks that place to
// keep what the file now holds; its answer is the commit's. A failed commit asks nothing.
TEST_F(ProfileFileTest, ALinkedProfileHasItsCommitsKeptElsewhereToo) {
    struct Case {
        const char* why;
        bool stopRename;  // the commit fails before its rename
        bool kept;        // what the other place answers
        BOOL flushed;
        const char* file;        // the file after the flush
        int keepCalls;
        unsigned readAfter;      // k as read after the flush
    } cases[] = {
        {"landed and kept", false, true, TRUE, "[S]\nk=2\n", 1, 2},
        {"landed, not kept: the save fails, the file holds it", false, false, FALSE, "[S]\nk=2\n", 1, 2},
        {"not landed: nothing asked, this run's value still read", true, true, FALSE, "[S]\nk=1\n", 0, 7},
    };
    for (const Case& c : cases) {
        platform_testing::Reset();
        profile_overrides::Clear();
        WriteProfile("control.ini", "[S]\nk=1\n");
        profile_overrides::Set("control.ini", "S", "k", "7");
        profile_overrides::Set("other.ini", "S", "k", "8");
        int calls = 0;
        unsigned seen = 0;
        profile_overrides::Link("control.ini", [&] {
            ++calls;
            seen = GetPrivateProfileIntA("S", "k", 42, "control.ini");
            return c.kept;
        });
        ASSERT_EQ(GetPrivateProfileIntA("S", "k", 42, "control.ini"), 7u) << c.why;
        if (c.stopRename) platform_testing::Fail().profileRename.remaining = 0;
        {
            ProfileWriteGathering message;
            EXPECT_EQ(WritePrivateProfileStringA("S", "k", "2", "control.ini"), TRUE) << c.why;
            EXPECT_EQ(WritePrivateProfileStringA(nullptr, nullptr, nullptr, "control.ini"), c.flushed) << c.why;
        }
        EXPECT_EQ(ReadProfile("control.ini"), c.file) << c.why;
        EXPECT_EQ(calls, c.keepCalls) << c.why;
        if (c.keepCalls > 0) {
            EXPECT_EQ(seen, 2u) << c.why << ": the other place was not given what the file holds";
        }
        EXPECT_EQ(GetPrivateProfileIntA("S", "k", 42, "control.ini"), c.readAfter) << c.why;
        EXPECT_EQ(GetPrivateProfileIntA("S", "k", 42, "other.ini"), 8u) << c.why << ": another profile's value went";
    }
    // A profile without a link commits as ever, its values for this run kept.
    platform_testing::Reset();
    EXPECT_EQ(WritePrivateProfileStringA("S", "k", "3", "other.ini"), TRUE);
    EXPECT_EQ(GetPrivateProfileIntA("S", "k", 42, "other.ini"), 8u);
    profile_overrides::Clear();
}

// Two processes write their own keys at once, many times, while this one reads the file over
// and over. Every read must find a whole, well-formed file; no key, once written, may vanish;
// each writer's values only grow; and at the end every last write is there.
TEST_F(ProfileFileTest, ConcurrentWritersNeverTearTheFileOrDropLines) {
    constexpr int Rounds = 150;
    constexpr int Keys = 4;
    const char* sections[2] = {"First", "Second"};
    pid_t children[2];
    for (int w = 0; w < 2; ++w) {
        children[w] = ::fork();
        ASSERT_GE(children[w], 0) << "fork failed";
        if (children[w] == 0) {
            int failures = 0;
            for (int round = 1; round <= Rounds; ++round) {
                std::string value = std::to_string(round);
                for (int k = 0; k < Keys; ++k) {
                    std::string key = "Key" + std::to_string(k);
                    if (WritePrivateProfileStringA(sections[w], key.c_str(), value.c_str(), "control.ini") != TRUE)
                        ++failures;
                }
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
    }

    std::map<std::string, long> lastSeen;  // "section/key" -> the value seen last time
    int reads = 0;
    std::vector<std::string> problems;
    auto check = [&](const std::string& text) {
        std::string section;
        std::map<std::string, long> seen;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string::npos) {
                problems.push_back("a line without its line end: torn file");
                return;
            }
            std::string line = text.substr(pos, end - pos);
            pos = end + 1;
            if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
                section = line.substr(1, line.size() - 2);
                continue;
            }
            size_t equals = line.find('=');
            if (section.empty() || equals == std::string::npos || equals + 1 == line.size() ||
                line.find_first_not_of("0123456789", equals + 1) != std::string::npos) {
                problems.push_back("a malformed line: \"" + line + "\"");
                return;
            }
            std::string name = section + "/" + line.substr(0, equals);
            if (seen.count(name)) problems.push_back("a key twice: " + name);
            seen[name] = std::stol(line.substr(equals + 1));
        }
        for (const auto& [name, value] : lastSeen) {
            auto now = seen.find(name);
            if (now == seen.end())
                problems.push_back("a key vanished: " + name);
            else if (now->second < value)
                problems.push_back("a value went back: " + name);
        }
        // Within one writer's section, keys are written in order: never more than one round apart.
        for (const char* s : sections)
            for (int k = 1; k < Keys; ++k) {
                auto a = seen.find(std::string(s) + "/Key" + std::to_string(k - 1));
                auto b = seen.find(std::string(s) + "/Key" + std::to_string(k));
                if (b != seen.end() && (a == seen.end() || a->second < b->second || a->second > b->second + 1))
                    problems.push_back("keys out of step in " + std::string(s));
            }
        lastSeen = seen;
    };

    int status[2] = {0, 0};
    bool done[2] = {false, false};
    while (!done[0] || !done[1]) {
        if (problems.empty())
            if (auto text = ReadProfile("control.ini")) {
                ++reads;
                check(*text);
            }
        for (int w = 0; w < 2; ++w)
            if (!done[w] && ::waitpid(children[w], &status[w], WNOHANG) == children[w]) done[w] = true;
    }
    for (const std::string& p : problems) ADD_FAILURE() << p << " (after " << reads << " reads)";
    for (int w = 0; w < 2; ++w)
        EXPECT_TRUE(WIFEXITED(status[w]) && WEXITSTATUS(status[w]) == 0) << "writer " << w << " saw a failed write";

    std::string expected[2];
    for (int w = 0; w < 2; ++w) {
        expected[w] = "[" + std::string(sections[w]) + "]\n";
        for (int k = 0; k < Keys; ++k) expected[w] += "Key" + std::to_string(k) + "=" + std::to_string(Rounds) + "\n";
    }
    std::optional<std::string> final = ReadProfile("control.ini");
    ASSERT_TRUE(final.has_value());
    EXPECT_TRUE(*final == expected[0] + expected[1] || *final == expected[1] + expected[0])
        << "the final file lost or mixed lines:\n" << *final;
    EXPECT_TRUE(TemporaryFiles(Folder()).empty());
    EXPECT_GT(reads, 10) << "the reader hardly overlapped the writers";
}

namespace {

// The sections another program keeps in the same file; large enough that a read can land in
// the middle of that program's rewrite.
std::string OtherProgramsText() {
    std::string text = "[Screen Saver.Cosmoria]\nSpeed=10\n";
    for (int s = 0; s < 40; ++s) {
        text += "[Other " + std::to_string(s) + "]\n";
        for (int k = 0; k < 8; ++k) text += "Key" + std::to_string(k) + "=" + std::string(20, 'a' + k) + "\n";
    }
    return text;
}

// Writes the seven values in one message and flushes them, as the settings dialog's OK does.
BOOL SaveSevenValues() {
    ProfileWriteGathering message;
    const char* keys[] = {"Speed", "Random", "NumGalaxy", "StarSize", "Wrap", "Erase", "Cls"};
    for (const char* key : keys) WritePrivateProfileStringA("Screen Saver.Cosmoria", key, "3", "control.ini");
    return WritePrivateProfileStringA(nullptr, nullptr, nullptr, "control.ini");
}

std::string AfterSevenValues(const std::string& text) {
    std::string edited = text;
    const char* keys[] = {"Speed", "Random", "NumGalaxy", "StarSize", "Wrap", "Erase", "Cls"};
    for (const char* key : keys) edited = profile_text::SetProfileValue(edited, "Screen Saver.Cosmoria", key, "3");
    return edited;
}

}  // namespace

// Another program rewrites the file in place (truncate, then write), without the lock, over
// and over for a few milliseconds while a save runs. It keeps writing to the file it opened, so
// once a save's rename lands, the name holds exactly what that save wrote. A save that says it
// succeeded must have written the other program's sections whole; one that gave up says so
// and leaves nothing. The other program stops soon enough for a save that waits to land.
TEST_F(ProfileFileTest, ASaveWhileAnotherProgramRewritesTheFileNeverKeepsAHalfReadText) {
    constexpr int Saves = 20;
    const std::string other = OtherProgramsText();
    int lost = 0, succeeded = 0;
    for (int save = 0; save < Saves; ++save) {
        WriteProfile("control.ini", other);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t rewriter = ::fork();
        ASSERT_GE(rewriter, 0) << "fork failed";
        if (rewriter == 0) {
            int fd = ::open(PathOf("control.ini").c_str(), O_WRONLY);
            char byte = fd >= 0 ? 'y' : 'n';
            if (::write(ready[1], &byte, 1) != 1 || fd < 0) ::_exit(1);
            // Busy for a few milliseconds, a different while for each save, then done.
            for (int cycle = 0; cycle < 10 + 3 * save; ++cycle) {
                if (::ftruncate(fd, 0) != 0) ::_exit(1);
                // The text goes in two writes, as a program's buffered output would.
                size_t half = other.size() / 2;
                if (::pwrite(fd, other.data(), half, 0) != static_cast<ssize_t>(half)) ::_exit(1);
                ::usleep(60);
                if (::pwrite(fd, other.data() + half, other.size() - half, static_cast<off_t>(half)) !=
                    static_cast<ssize_t>(other.size() - half))
                    ::_exit(1);
                ::usleep(100 + 37 * (cycle % 7));
            }
            ::_exit(0);
        }
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        ASSERT_EQ(byte, 'y') << "the rewriter could not open the profile";
        ::usleep(static_cast<useconds_t>(200 + 53 * save));
        BOOL saved = SaveSevenValues();
        ::kill(rewriter, SIGKILL);
        ::waitpid(rewriter, nullptr, 0);
        if (saved == TRUE) {
            ++succeeded;
            if (ReadProfile("control.ini") != AfterSevenValues(other)) ++lost;
        }
        EXPECT_TRUE(TemporaryFiles(Folder()).empty()) << "save " << save << " left its temporary file";
    }
    EXPECT_EQ(lost, 0) << lost << " of " << Saves << " saves reported success over a half-read file ("
                       << succeeded << " reported success)";
}

namespace {

// What another program does to the profile while a commit's new text waits beside it.
enum class Change { RewriteInPlace, RewriteSameBytes, ReplaceByRename, Remove, Create };

struct ChangeCase {
    Change change;
    int times;  // the first this many attempts find the profile changed
    const char* before;  // nullptr: no file
    const char* other;   // what the other program writes
    BOOL saved;
    const char* after;
    const char* why;
};
const ChangeCase* currentChange = nullptr;

void ChangeProfile(const char* path, int attempt) {
    const ChangeCase& c = *currentChange;
    if (attempt >= c.times) return;
    // Each attempt writes a text of its own, so that a rewrite is never one to the same bytes
    // unless the case asks for that.
    std::string text = std::string(c.other) + (c.change == Change::RewriteSameBytes || attempt == 0 ? "" : "; " + std::to_string(attempt) + "\n");
    std::string other = std::string(path) + ".other";
    switch (c.change) {
        case Change::RewriteInPlace:
        case Change::RewriteSameBytes:
        case Change::Create: {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);  // truncate, then write
            out << text;
            break;
        }
        case Change::ReplaceByRename: {
            { std::ofstream out(other, std::ios::binary); out << text; }
            std::filesystem::rename(other, path);
            break;
        }
        case Change::Remove: std::filesystem::remove(path); break;
    }
}

}  // namespace

// The commit reads again and makes its edit on what the other program left, whatever it did;
// a profile that keeps changing is given up on, with the other program's text left whole.
TEST_F(ProfileFileTest, ACommitThatFindsTheProfileChangedReadsAgainOrFails) {
    const ChangeCase cases[] = {
        {Change::RewriteInPlace, 1, "[S]\nk=1\n", "[S]\nk=1\n[Other]\nx=5\n", TRUE, "[S]\nk=2\n[Other]\nx=5\n",
         "rewritten in place once: the other sections are kept"},
        {Change::RewriteInPlace, 3, "[S]\nk=1\n", "[O]\nx=5\n", TRUE, "[O]\nx=5\n; 2\n[S]\nk=2\n",
         "rewritten in place three times: the fourth attempt lands"},
        {Change::RewriteSameBytes, 1, "[S]\nk=1\n[O]\nx=5\n", "[S]\nk=1\n[O]\nx=5\n", TRUE, "[S]\nk=2\n[O]\nx=5\n",
         "rewritten with the same bytes: read again all the same"},
        {Change::ReplaceByRename, 1, "[S]\nk=1\n", "[O]\nx=5\n[S]\nk=7\n", TRUE, "[O]\nx=5\n[S]\nk=2\n",
         "replaced by another file"},
        {Change::Remove, 1, "[S]\nk=1\n[O]\nx=5\n", "", TRUE, "[S]\nk=2\n", "removed: the edit makes a new file"},
        {Change::Create, 1, nullptr, "[O]\nx=5\n", TRUE, "[O]\nx=5\n[S]\nk=2\n",
         "created while the commit thought it missing"},
        {Change::RewriteInPlace, 99, "[S]\nk=1\n", "[O]\nx=5\n", FALSE, "[O]\nx=5\n; 4\n",
         "rewritten at every attempt: the commit fails and leaves the last rewrite"},
        {Change::ReplaceByRename, 99, "[S]\nk=1\n", "[O]\nx=5\n", FALSE, "[O]\nx=5\n; 4\n",
         "replaced at every attempt"},
    };
    for (const ChangeCase& c : cases) {
        platform_testing::Reset();
        std::filesystem::remove_all(Folder());
        if (c.before != nullptr) WriteProfile("control.ini", c.before);
        else std::filesystem::create_directories(Folder());
        currentChange = &c;
        platform_testing::Fail().profileBeforeCheck = ChangeProfile;
        EXPECT_EQ(WritePrivateProfileStringA("S", "k", "2", "control.ini"), c.saved) << c.why;
        platform_testing::Fail().profileBeforeCheck = nullptr;
        EXPECT_EQ(ReadProfile("control.ini").value_or("(missing)"), c.after) << c.why;
        EXPECT_TRUE(TemporaryFiles(Folder()).empty()) << c.why << ": a temporary file was left";
    }
    currentChange = nullptr;
}
