// Links another user could have planted (platform/core/planted_link.h): the kernel's
// fs.protected_symlinks rule on stat records, and path walks over a small tree of folders and
// links made in a temporary folder. Links of another user's need root (lchown): without it those
// cases are left out, and said so.
#include "platform/core/planted_link.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Bare numbers: the stat records only compare them, and Other is also given to real files by chown
// and lchown, so no such accounts need exist.
constexpr uid_t Me = 1000, Other = 2000, Third = 3000;

// A stat record with only the type and permission bits and the owner set, all else zero, so the
// rule can be tried on owners and modes without making files or being root.
struct stat Record(mode_t mode, uid_t owner) {
    struct stat st {};
    st.st_mode = mode;
    st.st_uid = owner;
    return st;
}

// A link counts as planted only when its folder is both sticky and writable by everyone and its
// owner is neither the user nor the folder's owner. So 01775 gives false, the write bit for others
// being absent, and user 0 gets no exception: link owner 2000 differs from both user 0 and folder
// owner 0.
TEST(PlantedLink, TheKernelsRule) {
    struct Case {
        mode_t folderMode;
        uid_t folderOwner;
        mode_t entryMode;
        uid_t entryOwner;
        uid_t user;
        bool planted;
        const char* why;
    } cases[] = {
        {S_IFDIR | 01777, 0, S_IFLNK | 0777, Other, Me, true, "another user's link in a shared sticky folder"},
        {S_IFDIR | 01777, 0, S_IFLNK | 0777, Other, 0, true, "root follows no other user's link there either"},
        {S_IFDIR | 01777, 0, S_IFLNK | 0777, Me, Me, false, "the user's own link"},
        {S_IFDIR | 01777, 0, S_IFLNK | 0777, 0, Me, false, "the folder owner's link"},
        {S_IFDIR | 01777, Other, S_IFLNK | 0777, Other, Me, false, "a link of the one who owns the folder"},
        {S_IFDIR | 01777, Other, S_IFLNK | 0777, Third, Me, true, "a third user's in someone's shared folder"},
        {S_IFDIR | 00777, 0, S_IFLNK | 0777, Other, Me, false, "not sticky: the rule is the kernel's, sticky only"},
        {S_IFDIR | 01775, 0, S_IFLNK | 0777, Other, Me, false, "sticky but not writable by everyone"},
        {S_IFDIR | 01777, 0, S_IFREG | 0644, Other, Me, false, "a file is no link"},
        {S_IFDIR | 01777, 0, S_IFDIR | 0755, Other, Me, false, "a folder is no link"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CouldBePlanted(Record(c.folderMode, c.folderOwner), Record(c.entryMode, c.entryOwner), c.user),
                  c.planted)
            << c.why;
}

// Builds the same small tree for each test: a private folder with the one real file, a shared
// sticky folder of links, and an open folder without the sticky bit. As root it adds links of
// another user's, which need root to make.
class WalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "cosmoria-walk-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Without links of its own, so that the paths the walk reaches read as made here.
        top_ = fs::canonical(pattern).string();
        root_ = ::geteuid() == 0;
        Folder("shared", 01777);
        Folder("open", 0777);
        Folder("private", 0700);
        ASSERT_EQ(::close(::open((top_ + "/private/file").c_str(), O_CREAT | O_WRONLY, 0600)), 0);
        // A relative target is read from the link's own folder, so this one names itself, as
        // shared/loop does.
        Link("private/self", "self", ::geteuid());
        Link("shared/mine", top_ + "/private/file", ::geteuid());
        Link("shared/relative", "../private/file", ::geteuid());
        Link("shared/dangling", top_ + "/private/gone", ::geteuid());
        Link("shared/loop", "loop", ::geteuid());
        if (root_) {
            Link("shared/theirs", top_ + "/private/file", Other);
            Link("shared/theirs-folder", top_ + "/private", Other);
            // Owned by root, who is here both the walker and the folder's owner, so this link is
            // followed and the walk stops at the second one, theirs.
            Link("shared/mine-to-theirs", "theirs", 0);
            Link("open/theirs", top_ + "/private/file", Other);
            // Here the folder and the link have the same owner, which makes the link acceptable
            // though the folder is sticky and open to all.
            Folder("own-shared", 01777, Other);
            Link("own-shared/theirs", top_ + "/private/file", Other);
        }
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(top_, ignored);
    }
    void Folder(const std::string& name, mode_t mode, uid_t owner = ::geteuid()) {
        const std::string path = top_ + "/" + name;
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        // chmod sets the bits exactly, where the umask would cut those given to mkdir.
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        if (owner != ::geteuid()) {
            ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
        }
    }
    void Link(const std::string& name, const std::string& target, uid_t owner) {
        const std::string path = top_ + "/" + name;
        ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << name;
        if (owner != ::geteuid()) {
            // lchown changes the link itself; chown would follow it and hand over its target
            // instead.
            ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0) << name;
        }
    }
    // Whether the walk's folder is the one at path.
    static bool SameFolder(int fd, const std::string& path) {
        struct stat a {}, b {};
        // Device and inode together identify a folder, so this checks the open descriptor itself
        // and not only the path the walk reports.
        return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }

    std::string top_;
    bool root_ = false;
};

TEST_F(WalkTest, FollowsNoLinkThatCouldHaveBeenPlanted) {
    // Each row expects one outcome of three: a planted link, an errno, or a folder and a name in
    // it. The fields of the other outcomes stay empty or 0, and an empty folder means that the
    // walk must not be Ok().
    struct Case {
        const char* path;    // below the temporary folder
        bool followLast;
        bool needsRoot;      // another user's link is in it
        const char* planted; // the link the walk stops at, else ""
        int error;           // else the lookup's errno, else 0
        const char* folder;  // else the folder reached
        const char* name;    // and the last name in it
        const char* why;
    } cases[] = {
        {"shared/theirs", true, true, "shared/theirs", 0, "", "", "another user's link, followed"},
        {"shared/theirs", false, true, "shared/theirs", 0, "", "", "the last name is judged even when not followed"},
        {"shared/theirs-folder/file", true, true, "shared/theirs-folder", 0, "", "", "one on the way"},
        {"shared/mine-to-theirs", true, true, "shared/theirs", 0, "", "", "the folder owner's link leads to one"},
        {"open/theirs", true, true, "", 0, "private", "file", "a folder without the sticky bit: the kernel's rule"},
        {"own-shared/theirs", true, true, "", 0, "private", "file", "the folder's owner's own link"},
        {"shared/mine", true, false, "", 0, "private", "file", "the user's own link, to an absolute path"},
        {"shared/mine", false, false, "", 0, "shared", "mine", "the user's own link, not followed"},
        {"shared/relative", true, false, "", 0, "private", "file", "a relative link, through .."},
        {"shared/dangling", true, false, "", 0, "private", "gone", "a link to nothing: the name it would make"},
        {"shared/loop", true, false, "", ELOOP, "", "", "a link to itself"},
        {"private/self", true, false, "", ELOOP, "", "", "a link to itself, in a private folder"},
        {"private/missing", true, false, "", 0, "private", "missing", "a name not yet taken"},
        {"private/file/x", true, false, "", ENOTDIR, "", "", "a file as a folder"},
        {"gone/x", true, false, "", ENOENT, "", "", "a folder that is not there"},
        {"private/", true, false, "", 0, "private", ".", "a trailing slash names the folder itself"},
        {"shared/../private/./file", true, false, "", 0, "private", "file", ". and .."},
    };
    // Left-out cases are counted and printed at the end, so a run without root does not pass for a
    // full one.
    int left = 0;
    for (const Case& c : cases) {
        if (c.needsRoot && !root_) {
            ++left;
            continue;
        }
        const PathWalk walk = WalkPath(top_ + "/" + c.path, ::geteuid(), c.followLast);
        EXPECT_EQ(walk.planted, *c.planted ? top_ + "/" + c.planted : "") << c.why;
        EXPECT_EQ(walk.error, c.error) << c.why;
        EXPECT_EQ(walk.Ok(), *c.folder != '\0') << c.why;
        if (walk.Ok() && *c.folder) {
            EXPECT_TRUE(SameFolder(walk.folder, top_ + "/" + c.folder)) << c.why << ": reached " << walk.folderPath;
            EXPECT_EQ(walk.folderPath, top_ + "/" + c.folder) << c.why;
            EXPECT_EQ(walk.name, c.name) << c.why;
        }
    }
    if (left > 0) std::printf("%d cases with another user's links left out: they need root\n", left);
}

TEST_F(WalkTest, EveryFolderLookedUpInIsChecked) {
    // From the temporary folder: itself, shared, then the relative link's way to private.
    std::vector<std::string> seen;
    // The check answers with an empty string to let the walk go on; other text is its reason to
    // refuse.
    const FolderCheck record = [&](int, const std::string& path) {
        seen.push_back(path);
        return std::string();
    };
    const PathWalk walk = WalkPath(top_, "shared/relative", ::geteuid(), true, record);
    ASSERT_TRUE(walk.Ok());
    // The link's target ../private/file is walked from shared, so .. leads back to the temporary
    // folder, which is checked a second time. The file itself is not in the list, being only a
    // name looked up in private.
    const std::vector<std::string> want = {top_, top_ + "/shared", top_, top_ + "/private"};
    EXPECT_EQ(seen, want);

    // A folder refused ends the walk there, with the check's reason, before its names are seen.
    seen.clear();
    const FolderCheck refuseShared = [&](int, const std::string& path) {
        seen.push_back(path);
        return path == top_ + "/shared" ? std::string("refused") : std::string();
    };
    const PathWalk stopped = WalkPath(top_, "shared/relative", ::geteuid(), true, refuseShared);
    EXPECT_FALSE(stopped.Ok());
    EXPECT_EQ(stopped.refused, "refused");
    // Neither the return through .. nor private appears, so the link in shared was not followed
    // once shared was refused.
    EXPECT_EQ(seen, (std::vector<std::string>{top_, top_ + "/shared"}));
}

}  // namespace
