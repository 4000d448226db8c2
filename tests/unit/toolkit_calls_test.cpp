// The saver program without the toolkit program beside it (the test binary's folder has none):
// what needs Qt is one line and status 2, and a message box's text reaches stderr instead; the
// saver program's stand-ins (platform/handover/) each name what asked for the toolkit program.
// And where a toolkit program is used, in trees made in a temporary folder: only where it and
// the folders it is looked up through belong to root or the user and no one else may write them.
#include "platform/host/toolkit_calls.h"
#include "platform/win.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

// The first assertion guards the rest: were a toolkit program found, the lines expected below
// would not be the right answer. The arguments are kept before the hand-over is asked for, as a
// program would do at its start.
TEST(Toolkit, WithoutTheToolkitProgramEachNeedIsOneLine) {
    ASSERT_EQ(ToolkitProgram(), "") << "this test needs a folder without cosmoria-qt";
    // Writable arrays, because argv holds char* and a string literal does not convert to that. The
    // count of 2 leaves out the closing null, as in main.
    char name[] = "cosmoria", option[] = "/c";
    char* argv[] = {name, option, nullptr};
    KeepProgramArguments(2, argv);
    testing::internal::CaptureStderr();
    EXPECT_EQ(HandOverToToolkit("the settings dialog"), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "cosmoria: the settings dialog needs cosmoria-qt, which is not installed beside this program\n");

    // Reading the captured text also ends the capture, so each call under test starts its own.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShowMessageBoxByToolkit("No memory for pallette", "", nullptr), IDOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cosmoria: No memory for pallette\n");
}

TEST(Toolkit, EachStandInOfTheSaverProgramNamesItsNeed) {
    ASSERT_EQ(ToolkitProgram(), "") << "this test needs a folder without cosmoria-qt";
    char name[] = "cosmoria", option[] = "/c";
    char* argv[] = {name, option, nullptr};
    KeepProgramArguments(2, argv);
    struct Case {
        // A plain function pointer is enough because none of the lambdas below captures anything.
        int (*run)();
        const char* need;  // what the line names before "needs cosmoria-qt"
    };
    const Case cases[] = {
        {[] { return ToolkitConfig(false, {}); }, "the settings dialog"},
        {[] { return ToolkitConfig(true, {}); }, "the settings dialog"},
        {[] { return RenderInToolkitProgram(RenderOptions{}); }, "--render"},
        {[] { return ToolkitFullScreen(); }, "--display-system qt"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.run(), 2) << c.need;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("cosmoria: ") + c.need + " needs cosmoria-qt, which is not installed beside this program\n");
    }
    // The toolkit program's own command line is not the saver program's: it runs no box itself.
    char box[] = "--message-box", caption[] = "Cosmoria", text[] = "text";
    char* boxArgv[] = {name, box, caption, text, nullptr};
    // A value set beforehand, to show that a refused command leaves the status untouched.
    int status = -1;
    EXPECT_FALSE(RunToolkitCommand(4, boxArgv, status));
    EXPECT_EQ(status, -1);
}

// Gives each test a new folder of its own, with top_ as its resolved path.
class ToolkitTree : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's in place, so it needs a string it may
        // change.
        std::string pattern = (std::filesystem::temp_directory_path() / "cosmoria-toolkit-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Resolved because the lookup answers with resolved paths where links are involved: were
        // the temporary folder itself reached through a link, the expected paths built from top_
        // would not match.
        top_ = std::filesystem::canonical(pattern).string();
    }
    // Runs even when SetUp failed; top_ is then empty and nothing is removed. Links in a tree are
    // removed themselves, not what they point to, and a failure to remove is ignored instead of
    // thrown.
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(top_, ignored);
    }
    std::string top_;
};

// In a tree: a folder (mode), a program (mode), a link, an owner changed.
void Folder(const std::string& path, mode_t mode) {
    std::filesystem::create_directories(path);
    // Set apart from the creation, because the umask would cut the mode given there: under 022,
    // 0777 would become 0755. This also changes the mode of a folder that already exists, which
    // the cases below rely on.
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}
void Program(const std::string& path, mode_t mode) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The file stays empty: it is only looked up here, never run. Its final mode comes from the
    // chmod below, past the umask.
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0700);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}
// An owner that is neither root nor the user: the cases that need it run only as root, so there
// the two are the same account.
constexpr uid_t Nobody = 65534;
// How a line names that account: by its name where the system has one.
std::string NobodyNamed() {
    const passwd* account = ::getpwuid(Nobody);
    return account != nullptr ? "user " + std::string(account->pw_name) + " (65534)" : "user 65534";
}
// lchown changes a link itself, not its target; the last case below depends on that.
void Own(const std::string& path, uid_t owner) { ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0) << path; }
void Link(const std::string& path, const std::string& target) { ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0); }

// Each case builds a tree under a prefix of its own, then the lookup starts from that prefix's bin
// folder and its answer is compared with the text wanted.
TEST_F(ToolkitTree, UsedOnlyWhereNoOneElseCouldHavePutIt) {
    const std::string installed = ToolkitFromBin;
    ASSERT_EQ(installed.compare(0, 3, "../"), 0) << "the installed place is below the prefix";
    // P: the prefix; the saver program is in P/bin, as installed; beside it is P/bin/cosmoria-qt.
    // I is the installed toolkit program's path below P.
    const std::string below = installed.substr(3);
    const std::string folderOfInstalled = std::filesystem::path(below).parent_path().string();
    const std::string topOfInstalled = below.substr(0, below.find('/'));
    struct Case {
        // Not a function pointer as in the test above, since many of these lambdas capture the
        // paths just worked out.
        std::function<void(const std::string& p)> make;
        bool needsRoot;    // another user's files
        std::string want;  // the program, or (after "needs cosmoria-qt, ") why not; P and I replaced
        const char* why;
    };
    const Case cases[] = {
        {[](const std::string&) {}, false, "which is not installed beside this program", "nothing there"},
        {[](const std::string& p) { Program(p + "/bin/cosmoria-qt", 0755); }, false, "@P/bin/cosmoria-qt", "beside"},
        {[&](const std::string& p) { Program(p + "/" + below, 0755); }, false, "@P/@I", "installed"},
        {[&](const std::string& p) {
             Program(p + "/" + below, 0755);
             // The program comes first, as it creates this folder; only then is the folder opened
             // to all.
             Folder(p + "/" + topOfInstalled, 01777);
         }, false, "@P/@I", "a sticky folder on the way: what is not theirs, others cannot move"},
        {[](const std::string& p) { Folder(p + "/bin/cosmoria-qt", 0755); }, false, "but @P/bin/cosmoria-qt is a folder",
         "a folder by the name"},
        {[](const std::string& p) { Program(p + "/bin/cosmoria-qt", 0644); }, false,
         "but @P/bin/cosmoria-qt is not executable", "not executable"},
        {[&](const std::string& p) {
             // The installed program is a good one, yet the lookup must not go on to it.
             Folder(p + "/bin/cosmoria-qt", 0755);
             Program(p + "/" + below, 0755);
         }, false, "but @P/bin/cosmoria-qt is a folder", "the first one there decides, usable or not"},
        {[](const std::string& p) { Program(p + "/bin/cosmoria-qt", 0775); }, false,
         "but @P/bin/cosmoria-qt may be written by others (mode 0775): not run", "group-writable"},
        {[](const std::string& p) {
             Program(p + "/bin/cosmoria-qt", 0755);
             Folder(p + "/bin", 0777);
         }, false, "but @P/bin, on the way to it, may be written by others (mode 0777): not run",
         "the saver program's folder open to all"},
        {[&](const std::string& p) {
             Program(p + "/" + below, 0755);
             Folder(p + "/" + folderOfInstalled, 0770);
         }, false, "but @P/" + folderOfInstalled + ", on the way to it, may be written by others (mode 0770): not run",
         "a folder of the installed place writable by its group"},
        {[&](const std::string& p) {
             Program(p + "/" + below, 0755);
             Folder(p, 0777);
         }, false, "but @P, on the way to it, may be written by others (mode 0777): not run", "the prefix open to all"},
        {[&](const std::string& p) {
             Program(p + "/elsewhere/cosmoria-qt", 0755);
             std::filesystem::create_directories(p + "/" + folderOfInstalled);
             // Removes only the last folder, still empty, so that the link can take its name while
             // its parents stay.
             std::filesystem::remove(p + "/" + folderOfInstalled);
             Link(p + "/" + folderOfInstalled, p + "/elsewhere");
         }, false, "@P/elsewhere/cosmoria-qt", "the user's link to another folder"},
        {[&](const std::string& p) {
             Program(p + "/elsewhere/cosmoria-qt", 0755);
             // The link is the user's own, so only the folder it leads to can be the reason for
             // refusal.
             Folder(p + "/elsewhere", 0777);
             std::filesystem::create_directories(p + "/" + folderOfInstalled);
             std::filesystem::remove(p + "/" + folderOfInstalled);
             Link(p + "/" + folderOfInstalled, p + "/elsewhere");
         }, false, "but @P/elsewhere, on the way to it, may be written by others (mode 0777): not run",
         "the folders a link leads through are checked too"},
        {[&](const std::string& p) {
             Program(p + "/" + below, 0755);
             Own(p + "/" + below, Nobody);
         }, true, "but @P/@I belongs to @U, neither root nor you: not run", "another user's program"},
        {[&](const std::string& p) {
             Program(p + "/" + below, 0755);
             Own(p + "/" + topOfInstalled, Nobody);
         }, true, "but @P/" + topOfInstalled + ", on the way to it, belongs to @U, neither root nor you: not run",
         "another user's folder on the way (planted under a shared prefix)"},
        {[&](const std::string& p) {
             Program(p + "/theirs/" + below, 0755);
             // A sticky folder open to all passes in an earlier case; here the link's owner makes
             // the difference. The folders and the program behind the link still belong to root,
             // as only the link changes hands.
             Folder(p, 01777);
             Link(p + "/" + topOfInstalled, p + "/theirs/" + topOfInstalled);
             Own(p + "/" + topOfInstalled, Nobody);
         }, true, "but @P/" + topOfInstalled + ", on the way to it, is a link that another user could have planted: not run",
         "another user's link in a shared sticky prefix"},
    };
    int index = 0, left = 0;
    for (const Case& c : cases) {
        // Only root may give files to another account. Cases left out take no tree number.
        if (c.needsRoot && ::geteuid() != 0) {
            ++left;
            continue;
        }
        const std::string p = top_ + "/" + std::to_string(index++);
        Folder(p + "/bin", 0755);
        c.make(p);
        // A failed assertion in Folder, Program, Own or Link leaves only that helper, so the test
        // itself has to stop here.
        if (HasFatalFailure()) return;
        std::string want = c.want;
        // Each loop runs until its mark is gone: "@P/@I" becomes the prefix, a slash and the
        // installed path.
        for (size_t at; (at = want.find("@I")) != std::string::npos;) want.replace(at, 2, below);
        for (size_t at; (at = want.find("@P")) != std::string::npos;) want.replace(at, 2, p);
        for (size_t at; (at = want.find("@U")) != std::string::npos;) want.replace(at, 2, NobodyNamed());
        const ToolkitLookup found = FindToolkitProgram(p + "/bin");
        const std::string got = found.program.empty() ? found.why : found.program;
        EXPECT_EQ(got, want) << c.why;
        // Exactly one of the two is filled in. The comparison above would miss a reason given
        // along with a program.
        EXPECT_TRUE(found.program.empty() != found.why.empty()) << c.why;
    }
    // Says so openly, so that a run without root is not taken for a full one: it leaves out 3
    // cases.
    if (left > 0) std::printf("%d cases with another user's files left out: they need root\n", left);
}

}  // namespace
