// One saver a session (platform/display/one_saver.h): the slot a saver holds for its kind and
// display, what a second one sees, and the runtime folders and files it never trusts.
#include "platform/display/one_saver.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// Gives each test a private runtime folder of its own and points XDG_RUNTIME_DIR at it, so the
// slots taken here do not meet those of a saver running in the session. TearDown puts the variable
// back as it was, unset included.
class OneSaverTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* v = std::getenv("XDG_RUNTIME_DIR");
        if (v != nullptr) saved_ = v;
        std::string pattern = (fs::temp_directory_path() / "cosmoria-slot-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so it needs the string's own buffer, and pattern
        // then holds the folder's real name.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << "cannot make a temporary folder";
        root_ = pattern;
        runtime_ = root_ + "/runtime";
        ASSERT_EQ(::mkdir(runtime_.c_str(), 0700), 0);
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }

    void TearDown() override {
        if (saved_)
            ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    std::optional<std::string> saved_;
    std::string root_, runtime_;
};

TEST_F(OneSaverTest, SecondOfAKindOnADisplayEnds) {
    struct Case {
        const char* why;
        const char* kind;
        const char* place;
        bool held;  // by this second saver, with the first one still there
    };
    // The last row guards the escaping of '%' itself. In the file name ':' becomes %3A, so x11::5
    // gives x11%3A%3A5; were '%' left as it is, x11%3A:5 would give the same name and meet the
    // first slot.
    const Case cases[] = {
        {"the same kind on the same display", "fullscreen", "x11::5", false},
        {"a full-screen saver over a running background", "background", "x11::5", true},
        {"another display", "fullscreen", "x11::6", true},
        {"a Wayland socket of the same number is another display", "fullscreen", "wayland:/run/wayland-5", true},
        {"a name that only escaping tells apart from the first", "fullscreen", "x11%3A:5", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Both slots live in this one process, so the lock has to belong to the open file: one
        // owned by the process, as fcntl's record locks are, would let the second in. They end
        // with each round, which frees the slot for the next case.
        const SaverSlot first("fullscreen", "x11::5");
        ASSERT_TRUE(first.Held());
        const SaverSlot second(c.kind, c.place);
        EXPECT_EQ(second.Held(), c.held);
        // Not simply the opposite of Held() everywhere: where the folder or the file is refused,
        // as in the tests below, both are false.
        EXPECT_EQ(second.HeldElsewhere(), !c.held);
    }
}

TEST_F(OneSaverTest, EndedSaverLeavesTheSlotFree) {
    {
        const SaverSlot first("background", "wayland:/run/w-1");
        ASSERT_TRUE(first.Held());
    }
    EXPECT_TRUE(SaverSlot("background", "wayland:/run/w-1").Held()) << "a saver that ended still holds its slot";

    // One killed at once, with no destructor run.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const SaverSlot held("background", "wayland:/run/w-1");
        const char answer = held.Held() ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        ::pause();
        ::_exit(0);
    }
    char answer = 0;
    // Waits for the child's byte, so the check below cannot run before the child has taken its
    // slot.
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    EXPECT_TRUE(SaverSlot("background", "wayland:/run/w-1").HeldElsewhere()) << "the child's slot was not seen";
    ::kill(child, SIGKILL);
    // The wait has to come before the last check: once the child is reaped its descriptors are
    // closed and the lock is gone, while just after the kill it may still be there.
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_TRUE(SaverSlot("background", "wayland:/run/w-1").Held()) << "a killed saver still blocks the next";
}

// The saver program hands itself over to the toolkit program by exec with the same line, which
// asks for the slot again: the lock must not go with the exec.
TEST_F(OneSaverTest, SlotIsNotCarriedAcrossExec) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const SaverSlot held("fullscreen", "x11::7");
        // The exec runs no destructor, so the lock can go only by its descriptor being closed on
        // exec. The path is the shell's $0, which spares quoting it into the command; flock -n
        // does not wait and answers 1 when the lock is taken, else runs true for 0.
        if (!held.Held()) ::_exit(3);
        ::execl("/bin/sh", "sh", "-c", "exec flock -n \"$0\" true", held.Path().c_str(), static_cast<char*>(nullptr));
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no slot; 4: no shell; 1: the lock went with the exec";
}

TEST_F(OneSaverTest, NothingLockedWhereAnotherCouldHavePlanted) {
    // This must be the very name the slot gives its file, with each ':' as %3A, or the cases below
    // would plant beside it.
    const std::string file = runtime_ + "/cosmoria-fullscreen-x11%3A%3A8.lock";
    const std::string elsewhere = root_ + "/elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    struct Case {
        const char* why;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"no runtime folder", [] { ::unsetenv("XDG_RUNTIME_DIR"); }},
        {"a relative runtime folder", [] { ::setenv("XDG_RUNTIME_DIR", "runtime", 1); }},
        {"a runtime folder others may enter", [this] { ::chmod(runtime_.c_str(), 0755); }},
        {"a runtime folder others may write", [this] { ::chmod(runtime_.c_str(), 0733); }},
        {"a runtime folder that is a link",
         [this, elsewhere] {
             // The link leads to a folder of mode 0700, so being a link is the one ground for
             // refusing it.
             const std::string link = root_ + "/link";
             fs::create_symlink(elsewhere, link);
             ::setenv("XDG_RUNTIME_DIR", link.c_str(), 1);
         }},
        {"the lock a link to another file",
         [file, elsewhere] { fs::create_symlink(elsewhere + "/target", file); }},
        {"the lock readable by others",
         [file] {
             std::ofstream(file).put('\n');
             ::chmod(file.c_str(), 0644);
         }},
        {"the lock a FIFO", [file] { ::mkfifo(file.c_str(), 0600); }},
        {"the lock a folder", [file] { ::mkdir(file.c_str(), 0700); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        c.plant();
        const SaverSlot slot("fullscreen", "x11::8");
        EXPECT_FALSE(slot.Held());
        EXPECT_FALSE(slot.HeldElsewhere()) << "a planted path stops the saver";
        // Back to a clean private folder for the next case.
        std::error_code ignored;
        fs::remove_all(file, ignored);
        ::chmod(runtime_.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        // Shows that the refusal came from the planted path and not from something left behind.
        // Its lock file goes afterwards, as create_symlink, mkfifo and mkdir all fail on a name
        // already taken.
        ASSERT_TRUE(SaverSlot("fullscreen", "x11::8").Held()) << "the clean folder gives no slot";
        fs::remove_all(file, ignored);
    }
}

// A folder or file of another user's: only root can make one here.
TEST_F(OneSaverTest, NothingLockedInAnotherUsersFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    const uid_t other = 65534;  // nobody
    ASSERT_EQ(::chown(runtime_.c_str(), other, other), 0);
    EXPECT_FALSE(SaverSlot("fullscreen", "x11::9").Held());
    // Root's again, so that the next refusal can come only from the file's owner.
    ASSERT_EQ(::chown(runtime_.c_str(), 0, 0), 0);
    const std::string file = runtime_ + "/cosmoria-fullscreen-x11%3A%3A9.lock";
    std::ofstream(file).put('\n');
    ::chmod(file.c_str(), 0600);
    ASSERT_EQ(::chown(file.c_str(), other, other), 0);
    const SaverSlot slot("fullscreen", "x11::9");
    EXPECT_FALSE(slot.Held());
    EXPECT_FALSE(slot.HeldElsewhere());
}

}  // namespace
