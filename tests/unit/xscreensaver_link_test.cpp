// ~/.xscreensaver as --xscreensaver-add and the dialog open it
// (platform/startup/xscreensaver_file.h): never through a link that another user could have
// planted (root with a user's HOME in a shared sticky folder), and HOME echoed in messages as the
// command line's words are. Another user's links need root: without it those cases are left
// out, and said so.
#include "platform/startup/xscreensaver_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const char List[] = "mode: random\nprograms:\t\t\t\t\t\t\t\\\n  qix -root\t\t\t\t\\n\\\n";

class XscreensaverLink : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "cosmoria-home-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        top_ = fs::canonical(pattern).string();
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(top_, ignored);
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string top_;
};

TEST_F(XscreensaverLink, NoLinkAnotherUserCouldHavePlanted) {
    constexpr uid_t Other = 65534;
    // HOME is a sticky folder open to all (as /tmp); the list the link leads to is the user's own.
    struct Case {
        uid_t linkOwner;   // of HOME/.xscreensaver, a link to the list
        mode_t homeMode;
        bool followed;
        const char* why;
    } cases[] = {
        {Other, 01777, false, "another user's link in a shared sticky folder"},
        {0, 01777, true, "the folder owner's link"},
        {Other, 0777, true, "without the sticky bit: the kernel's rule, which this is"},
    };
    int index = 0, left = 0;
    for (const Case& c : cases) {
        if (::geteuid() != 0) {
            ++left;
            continue;
        }
        const std::string home = top_ + "/" + std::to_string(index++);
        const std::string list = top_ + "/list" + std::to_string(index);
        ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(home.c_str(), c.homeMode), 0);
        std::ofstream(list, std::ios::binary) << List;
        const std::string named = home + "/.xscreensaver";
        ASSERT_EQ(::symlink(list.c_str(), named.c_str()), 0);
        ASSERT_EQ(::lchown(named.c_str(), c.linkOwner, c.linkOwner), 0);

        const XscreensaverCommandResult added = EditXscreensaverFile(true, home);
        if (c.followed) {
            EXPECT_EQ(added.status, 0) << c.why << ": " << added.line;
            EXPECT_NE(Read(list), List) << c.why << ": the entry reached the list";
        } else {
            EXPECT_EQ(added.status, 2) << c.why;
            EXPECT_EQ(added.line, "cosmoria: cannot read " + named +
                                      ": it is a link that another user could have planted (theirs, in a sticky "
                                      "folder that everyone may write into): not followed")
                << c.why;
            EXPECT_EQ(Read(list), List) << c.why << ": the list is untouched";
            XscreensaverFile file;
            std::string error;
            EXPECT_EQ(ReadXscreensaverFile(home, file, error), XscreensaverRead::Failed) << c.why;
            EXPECT_TRUE(file.text.empty()) << c.why << ": nothing read through it";
        }
        EXPECT_TRUE(fs::is_symlink(named)) << c.why << ": the link stays";
    }
    if (left > 0) std::printf("%d cases with another user's links left out: they need root\n", left);
}

TEST_F(XscreensaverLink, HomeIsEchoedAsTheCommandLinesWordsAre) {
    struct Case {
        std::string home;  // below the temporary folder
        std::string shown;
        const char* why;
    } cases[] = {
        {"/\x1b]0;title\x07", "/\\x1b]0;title\\x07", "an escape sequence reaches no terminal"},
        {"/line\nbreak", "/line\\nbreak", "a new line keeps the message on one line"},
        {"/" + std::string(300, 'a'), "", "a long one is cut short"},
    };
    for (const Case& c : cases) {
        const XscreensaverCommandResult added = EditXscreensaverFile(true, top_ + c.home);
        EXPECT_EQ(added.status, 2) << c.why;
        EXPECT_EQ(added.line.find('\n'), std::string::npos) << c.why;
        EXPECT_EQ(added.line.find('\x1b'), std::string::npos) << c.why;
        if (!c.shown.empty())
            EXPECT_NE(added.line.find(top_ + c.shown + "/.xscreensaver"), std::string::npos) << c.why << ": " << added.line;
        else
            EXPECT_LT(added.line.size(), 400u) << c.why << ": " << added.line;
    }
}

}  // namespace
