// The autostart entry of the idle watch (platform/startup/autostart.h): a path as a word of Exec,
// which cosmoria Exec names, and the entry written, replaced and removed in a scratch
// configuration folder, never into or through what another user could have planted.
#include "platform/startup/autostart.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The expected words are C++ literals of what the file holds, so the compiler takes one layer of
// backslashes off first. A path with the single backslash of /opt/a\b has four in the file:
// quoting the word makes it two, and escaping the value as a desktop entry string doubles each of
// those.
TEST(AutostartExecWord, QuotedAsTheDesktopEntryRulesSay) {
    struct Case {
        const char* why;
        std::string path;
        // An empty word can stand for a refusal because no accepted path yields one: even the
        // shortest name gives itself back.
        std::string word;  // as the file holds it; empty: refused
    };
    const Case cases[] = {
        {"a plain path as it is", "/usr/bin/cosmoria", "/usr/bin/cosmoria"},
        {"a name alone", "cosmoria", "cosmoria"},
        {"letters beyond ASCII need no quotes", "/home/zoë/bin/cosmoria", "/home/zoë/bin/cosmoria"},
        {"'%' doubled, or it starts a field code", "/opt/100%/cosmoria", "/opt/100%%/cosmoria"},
        {"a blank quotes the word", "/opt/my apps/cosmoria", "\"/opt/my apps/cosmoria\""},
        {"a single quote is only quoted", "/opt/it's/cosmoria", "\"/opt/it's/cosmoria\""},
        {"'$' escaped inside the quotes, its backslash escaped as a string's", "/opt/$x/cosmoria",
         "\"/opt/\\\\$x/cosmoria\""},
        {"'\"' likewise", "/opt/\"a\"/cosmoria", "\"/opt/\\\\\"a\\\\\"/cosmoria\""},
        {"'`' likewise", "/opt/`a`/cosmoria", "\"/opt/\\\\`a\\\\`/cosmoria\""},
        {"a backslash as four", "/opt/a\\b/cosmoria", "\"/opt/a\\\\\\\\b/cosmoria\""},
        {"'%' inside quotes doubled too", "/opt/a b%/cosmoria", "\"/opt/a b%%/cosmoria\""},
        {"a tab cannot be named", "/opt/a\tb/cosmoria", ""},
        {"a line break cannot be named", "/opt/a\nb/cosmoria", ""},
        {"an escape character cannot", "/opt/a\x1b/cosmoria", ""},
        {"bytes that are not UTF-8 cannot", "/opt/\xff/cosmoria", ""},
        {"a cut UTF-8 sequence cannot", "/opt/\xc3", ""},
        {"nothing is no word", "", ""},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
    for (const Case& c : cases) EXPECT_EQ(ExecWord(c.path), c.word) << c.why;
}

// Gives each test a scratch folder of its own and the paths an edit would use below it. SetUp only
// names the configuration folder, the autostart folder and the entry; none is made, so a test can
// tell whether EditAutostart made them, and with what mode.
class AutostartFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "cosmoria-autostart-XXXXXX").string();
        // mkdtemp writes the final name over the X's in the string's own buffer and makes the
        // folder with mode 0700, so nothing above config_ inside the scratch folder is open to
        // others.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << "cannot make a temporary folder";
        // Set only once the folder exists: TearDown runs even after a failed SetUp, and then finds
        // an empty path instead of the unfilled pattern.
        root_ = pattern;
        config_ = root_ + "/config";
        folder_ = config_ + "/autostart";
        entry_ = folder_ + "/cosmoria-idle.desktop";
    }
    void TearDown() override {
        std::error_code ignored;
        // The owner's rights come back first, as a folder without them could not be emptied. The
        // error_code overloads keep a failed cleanup from throwing.
        fs::permissions(root_, fs::perms::owner_all, ignored);
        fs::remove_all(root_, ignored);
    }

    static std::string Read(const std::string& path) {
        // A file that cannot be opened reads as an empty string, the same as an empty file.
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The names in the autostart folder, sorted: a temporary left behind shows.
    std::string Names() const {
        std::string names;
        std::set<std::string> sorted;
        // Directory iteration has no set order, so the set sorts the names. Each name is followed
        // by a space: one entry gives "cosmoria-idle.desktop " and an empty folder gives "". A
        // missing folder throws.
        for (const auto& e : fs::directory_iterator(folder_)) sorted.insert(e.path().filename().string());
        for (const std::string& n : sorted) names += n + " ";
        return names;
    }

    // Every path under the scratch folder with what it is: a link's target, a file's text, a
    // folder's mode.
    std::string Tree() const {
        std::set<std::string> lines;
        // The iterator does not descend through links to folders, so a linked folder adds one line
        // and its target is listed under its own path if it lies in the scratch folder.
        for (auto it = fs::recursive_directory_iterator(root_); it != fs::recursive_directory_iterator(); ++it) {
            const fs::path& p = it->path();
            // symlink_status looks at the link itself; status would follow it and report the
            // target's type, hiding a link that was swapped for a file.
            const fs::file_status status = fs::symlink_status(p);
            std::string line = p.string() + " ";
            if (fs::is_symlink(status)) line += "-> " + fs::read_symlink(p).string();
            else if (fs::is_regular_file(status)) line += "file " + Read(p.string());
            else line += "folder " + std::to_string(static_cast<unsigned>(status.permissions()));
            lines.insert(line);
        }
        std::string tree;
        for (const std::string& line : lines) tree += line + "\n";
        return tree;
    }

    std::string root_, config_, folder_, entry_;
};

// A program named cosmoria in a folder: a copy of a small executable, or a link.
void MakeProgram(const std::string& folder, const std::string& target = "", mode_t mode = 0755) {
    // With a target the program is a link and mode goes unused; without one it is a script whose
    // mode decides whether it can be run.
    fs::create_directories(folder);
    const std::string path = folder + "/cosmoria";
    if (!target.empty()) {
        fs::create_symlink(target, path);
        return;
    }
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // chmod sets the exact mode, whatever the umask left.
    std::ofstream(path) << "#!/bin/sh\n";
    ::chmod(path.c_str(), mode);
}

TEST_F(AutostartFiles, ExecNamesCosmoriaOnlyWhenPathFindsThisVeryProgram) {
    const std::string self = root_ + "/self/cosmoria";
    MakeProgram(root_ + "/self");
    MakeProgram(root_ + "/other");
    MakeProgram(root_ + "/linked", self);
    MakeProgram(root_ + "/unrunnable", "", 0644);
    // A folder normally has execute bits too, so a search that looked at those bits alone would
    // take this one for the program.
    fs::create_directories(root_ + "/folder/cosmoria");
    struct Case {
        const char* why;
        std::string path;
        std::string exec;
    };
    // The bare name is right only if a login's search would end at self. With other before self on
    // PATH, "cosmoria" would start the other program, so the full path is expected. In "self::.:"
    // the empty item between two colons also means the current folder.
    const Case cases[] = {
        {"first on PATH", root_ + "/self:/usr/bin", "cosmoria"},
        {"after folders without it", "/nonexistent:" + root_ + "/self", "cosmoria"},
        {"through a link to it", root_ + "/linked", "cosmoria"},
        {"another cosmoria found first", root_ + "/other:" + root_ + "/self", self},
        {"a file that cannot run is passed over", root_ + "/unrunnable:" + root_ + "/self", "cosmoria"},
        {"a folder by that name is passed over", root_ + "/folder:" + root_ + "/self", "cosmoria"},
        {"relative folders name no fixed place", "self::.:" + root_ + "/other", self},
        {"not on PATH", "/nonexistent", self},
        {"an empty PATH", "", self},
    };
    // The working folder belongs to the whole process. It is put back at the end, before TearDown
    // removes the folder the test moved into; the EXPECT checks between do not return early.
    const std::string working = fs::current_path().string();
    fs::current_path(root_);  // where "self" and "." would find it
    for (const Case& c : cases) EXPECT_EQ(ExecProgram(self, c.path.c_str()), c.exec) << c.why;
    // A null pointer is what getenv gives for an unset variable, and must act like the empty PATH
    // above.
    EXPECT_EQ(ExecProgram(self, nullptr), self) << "no PATH";
    fs::current_path(working);
}

TEST_F(AutostartFiles, WrittenReplacedAndRemoved) {
    // Off before anything is there: nothing made.
    AutostartResult r = EditAutostart(0, config_, "");
    EXPECT_EQ(r.status, 0) << r.line;
    EXPECT_EQ(r.line, "There is no " + entry_ + ": nothing to remove.");
    EXPECT_FALSE(fs::exists(config_)) << "off made a folder";

    // Neither config_ nor folder_ exists yet, so this call has to make both. The message names the
    // plain path, while the entry holds the quoted word.
    r = EditAutostart(600, config_, "/opt/my apps/cosmoria");
    ASSERT_EQ(r.status, 0) << r.line;
    EXPECT_EQ(r.line, "Wrote " + entry_ + ": each login now starts /opt/my apps/cosmoria --idle 600.");
    EXPECT_EQ(Read(entry_), AutostartEntryText("\"/opt/my apps/cosmoria\"", 600));
    // The check above compares with AutostartEntryText, which could be wrong in the same way; this
    // one spells the line out. The line breaks on both sides show that it is a whole line.
    EXPECT_NE(Read(entry_).find("\nExec=\"/opt/my apps/cosmoria\" --idle 600\n"), std::string::npos) << Read(entry_);
    for (const std::string& made : {config_, folder_}) {
        struct stat info {};
        ASSERT_EQ(::stat(made.c_str(), &info), 0);
        // The mask drops the file type bits and keeps the permission, setuid, setgid and sticky
        // bits, so the mode must be 0700 exactly.
        EXPECT_EQ(info.st_mode & 07777, 0700u) << made << " made with another mode";
    }

    r = EditAutostart(5, config_, "cosmoria");
    ASSERT_EQ(r.status, 0) << r.line;
    EXPECT_EQ(r.line, "Replaced " + entry_ + ": each login now starts cosmoria --idle 5.");
    EXPECT_EQ(Read(entry_), AutostartEntryText("cosmoria", 5));
    EXPECT_EQ(Names(), "cosmoria-idle.desktop ") << "a temporary was left";

    // Zero seconds means off, and no program name is needed for it.
    r = EditAutostart(0, config_, "");
    EXPECT_EQ(r.status, 0) << r.line;
    EXPECT_EQ(r.line, "Removed " + entry_ + ": logins no longer start the idle watch.");
    EXPECT_EQ(Names(), "");
    // Removing twice is no error: the answer is that of the first call, though the empty autostart
    // folder now exists.
    r = EditAutostart(0, config_, "");
    EXPECT_EQ(r.status, 0) << r.line;
    EXPECT_EQ(r.line, "There is no " + entry_ + ": nothing to remove.");
}

TEST_F(AutostartFiles, ALinkToAPrivateFolderOfOursIsFollowed) {
    const std::string kept = root_ + "/dotfiles/autostart";
    fs::create_directories(kept);
    ::chmod(kept.c_str(), 0700);
    fs::create_directories(config_);
    fs::create_symlink(kept, folder_);
    const AutostartResult r = EditAutostart(60, config_, "cosmoria");
    ASSERT_EQ(r.status, 0) << r.line;
    EXPECT_EQ(Read(kept + "/cosmoria-idle.desktop"), AutostartEntryText("cosmoria", 60));
    EXPECT_TRUE(fs::is_symlink(folder_)) << "the link was replaced";
}

// Each case plants something, then both --autostart 60 and --autostart off must refuse
// (status 2, one line) and leave every file as it was.
TEST_F(AutostartFiles, NothingWrittenOrRemovedWhereAnotherCouldHavePlanted) {
    const std::string target = root_ + "/target";
    const std::string shared = root_ + "/shared";
    struct Case {
        const char* why;
        // Kept as a function because planting has to wait for the loop: each case needs the
        // folders of the case before it gone.
        std::function<void()> plant;
        const char* said;  // in the line
    };
    const Case cases[] = {
        {"the entry a link to another file",
         [&] {
             fs::create_directories(folder_);
             ::chmod(folder_.c_str(), 0700);
             fs::create_symlink(target, entry_);
         },
         "is a symbolic link"},
        {"the entry a folder",
         [&] {
             fs::create_directories(entry_);
             ::chmod(folder_.c_str(), 0700);
         },
         "is not a file"},
        {"the folder writable by others",
         [&] {
             fs::create_directories(folder_);
             ::chmod(folder_.c_str(), 0777);
         },
         "mode 0777"},
        {"the folder writable by its group",
         [&] {
             fs::create_directories(folder_);
             ::chmod(folder_.c_str(), 0770);
         },
         "mode 0770"},
        {"the folder a link to one that everyone may write",
         [&] {
             // The sticky bit stops users from removing each other's files but not from adding new
             // ones, so such a folder is still refused.
             fs::create_directories(shared);
             ::chmod(shared.c_str(), 01777);
             fs::create_directories(config_);
             fs::create_symlink(shared, folder_);
         },
         "mode 1777"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::ofstream(target) << "someone else's\n";
        c.plant();
        // Taken after planting, so the planted things count as the state to keep; it is compared
        // after each of the two calls.
        const std::string before = Tree();
        for (const uint32_t seconds : {60u, 0u}) {
            const AutostartResult r = EditAutostart(seconds, config_, "cosmoria");
            EXPECT_EQ(r.status, 2) << seconds << ": " << r.line;
            EXPECT_NE(r.line.find(c.said), std::string::npos) << r.line;
            EXPECT_EQ(r.line.find('\n'), std::string::npos) << r.line;
            EXPECT_EQ(Tree(), before) << seconds << ": something was written, replaced or removed";
        }
        std::error_code ignored;
        // remove_all on a link removes the link and not what it points to, so the shared folder
        // needs a call of its own. The target file stays and is rewritten each round.
        fs::remove_all(config_, ignored);
        fs::remove_all(shared, ignored);
    }
}

TEST_F(AutostartFiles, NothingWrittenIntoAnotherUsersFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    const uid_t other = 65534;  // nobody
    fs::create_directories(folder_);
    ::chmod(folder_.c_str(), 0700);
    // With mode 0700 set above, the owner is the one thing left to object to.
    ASSERT_EQ(::chown(folder_.c_str(), other, other), 0);
    for (const uint32_t seconds : {60u, 0u}) {
        const AutostartResult r = EditAutostart(seconds, config_, "cosmoria");
        EXPECT_EQ(r.status, 2) << r.line;
        EXPECT_NE(r.line.find("owner 65534"), std::string::npos) << r.line;
    }
    EXPECT_EQ(Names(), "");
}

// A link that another user put in a sticky folder everyone may write into, on the way to the
// configuration folder (root run with a user's XDG_CONFIG_HOME): not followed, nothing made.
TEST_F(AutostartFiles, NoPlantedLinkFollowedOnTheWay) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
    const std::string sticky = root_ + "/sticky";
    fs::create_directories(sticky);
    ::chmod(sticky.c_str(), 01777);
    fs::create_directories(config_);
    ::chmod(config_.c_str(), 0700);
    const std::string link = sticky + "/config";
    fs::create_symlink(config_, link);
    // lchown changes the link's own owner; chown would follow it and give away config_ instead.
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    for (const uint32_t seconds : {60u, 0u}) {
        const AutostartResult r = EditAutostart(seconds, link, "cosmoria");
        EXPECT_EQ(r.status, 2) << r.line;
        EXPECT_NE(r.line.find(link + " is a link that another user could have planted"), std::string::npos) << r.line;
    }
    EXPECT_FALSE(fs::exists(folder_)) << "made through the planted link";
    // The same link of this user's own is followed.
    ASSERT_EQ(::lchown(link.c_str(), 0, 0), 0);
    // Only the link's owner has changed since the refusals, so success here shows that they rested
    // on it.
    const AutostartResult r = EditAutostart(60, link, "cosmoria");
    EXPECT_EQ(r.status, 0) << r.line;
    EXPECT_TRUE(fs::is_regular_file(entry_)) << r.line;
}

TEST_F(AutostartFiles, NoFolderOrNoNameIsOneLine) {
    for (const uint32_t seconds : {60u, 0u}) {
        const AutostartResult r = EditAutostart(seconds, "", "cosmoria");
        EXPECT_EQ(r.status, 2) << r.line;
        EXPECT_NE(r.line.find("no autostart folder"), std::string::npos) << r.line;
    }
    // The line break makes the name one that ExecWord refuses, and the refusal must come before
    // any folder is made.
    const AutostartResult r = EditAutostart(60, config_, "/opt/a\nb/cosmoria");
    EXPECT_EQ(r.status, 2);
    // rfind with position 0 can match only at the start, so a result of 0 means the line begins
    // with this text.
    EXPECT_EQ(r.line.rfind("cosmoria: a desktop entry cannot name this program", 0), 0u) << r.line;
    EXPECT_FALSE(fs::exists(config_)) << "a folder was made for nothing";
    // A file where the configuration folder should be.
    std::ofstream(config_) << "";
    const AutostartResult blocked = EditAutostart(60, config_, "cosmoria");
    EXPECT_EQ(blocked.status, 2) << blocked.line;
    EXPECT_EQ(blocked.line.find('\n'), std::string::npos);
}

}  // namespace
