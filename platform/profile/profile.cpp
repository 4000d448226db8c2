// Private profiles on Linux: INI files in the user's configuration folder.
//   GetPrivateProfileIntA: a value given for this run (profile_overrides.h) is read in place of
//     the file's, by the same rules; otherwise reads FILE in
//     ${XDG_CONFIG_HOME:-$HOME/.config}/cosmoria/ (an XDG_CONFIG_HOME or HOME that is not an
//     absolute path is passed over, as the XDG rules say) and reads the key's value by
//     profile_text's rules: leading blanks, then decimal digits;
//     no digit is 0, a sign is not a digit, past 32 bits is 4294967295. A missing or unreadable
//     file (or one that changed under every one of four reads), section or key, a null
//     argument, or a FILE that is not a plain name (see
//     IsProfileFileNameSafe: no '/', no "..") gives the default. Creates and changes nothing.
//   WritePrivateProfileStringA: a write made while the program handles a message (profile.h)
//     is only noted and returns TRUE: accepted, not yet in the file (profile writes were always
//     cached, so callers were never promised more). A profile's notes reach it in one commit
//     when the outermost message returns, or at a flush, WritePrivateProfileStringA(NULL, NULL,
//     NULL, FILE), which commits FILE's notes at once and returns TRUE when they are in the
//     file (or none waited) and FALSE when the commit failed; a commit's notes are dropped
//     either way. Outside any message a write is a commit of its own and returns its result.
//     A read sees the file, not notes still waiting. A profile whose values for this run are
//     linked to another place (profile_overrides.h) has them forgotten once a commit landed,
//     and that commit's result is then its link's.
//     A commit creates the folders (mode 0700) and, under an flock on FILE.lock beside the
//     profile held from the first look to the rename, removes the temporary file of a writer
//     that died (the one the lock file names, if that name is still the file it noted: no
//     other file beside the profile is ever removed), reads FILE, makes the noted edits on the
//     text in order (profile_text), writes it to a new file in the same folder with the old
//     file's permission bits (0600 for a new file), unnamed (O_TMPFILE) until it is whole and
//     fsynced, then linked in as .FILE.XXXXXX (named from the start where the file system has
//     no unnamed files), the name noted in the lock file before it exists, renames it over
//     FILE and fsyncs the folder. Just before the
//     rename it checks that FILE is still the file read, as read (device, inode, size, times
//     and bytes), and, when it was last changed less than 50 ms before by something other
//     than a commit under the lock (whose result the lock file records), still so after 50
//     ms of quiet: a program that rewrote it without the lock makes the commit drop its
//     temporary, read again and redo the edits, five attempts in all, then fail. A crash at any
//     point leaves the old file or the new one whole, and concurrent commits queue on the
//     lock. It fails and leaves the file as it was when anything fails: an unreadable profile,
//     a profile that is not a regular file (a symbolic link is not replaced by a file), a full
//     disk. A commit that changes no byte writes nothing. A write is refused at once (FALSE,
//     nothing noted) for a bad name or a section, key or value that would not read back (a
//     line break, ']' in a section, '=' in a key).
// Left out: Unicode forms; deleting a key or a section (a null section, key or value, other
// than all three for a flush, returns FALSE and writes nothing); string reads; profiles in
// other folders; files over 16 MiB (unreadable).
#include "profile.h"
#include "profile_overrides.h"
#include "profile_text.h"
#include "../core/testing.h"
#include "../win.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr off_t MaxProfileBytes = off_t{16} << 20;

// A file descriptor closed when it goes out of scope; closing the lock file releases the lock.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    bool Close() {
        int f = fd;
        fd = -1;
        return ::close(f) == 0;
    }
};

std::optional<std::string> ProfileFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return std::string(config) + "/cosmoria";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/cosmoria";
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return std::string(found->pw_dir) + "/.config/cosmoria";
    return std::nullopt;
}

// Creates every missing folder of the absolute path, each with mode 0700.
bool MakeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

enum class ReadResult { Read, Missing, Failed, Unsettled };

// What tells one state of a file from another without reading it: a rewrite in place changes
// the size or the times, a replacement the inode.
struct FileState {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};
    struct timespec changed {};
    bool operator==(const FileState& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

FileState StateOf(const struct stat& info) {
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

// The whole file; a FIFO or device is refused without blocking on it. A file that changed
// while it was read (another program writing it in place) is read again, a few times.
ReadResult ReadWhole(const std::string& path, std::string& text, FileState* state = nullptr) {
    text.clear();
    Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    for (int attempt = 0; attempt < 4; ++attempt) {
        text.clear();
        struct stat before, after;
        if (::fstat(file.fd, &before) != 0 || !S_ISREG(before.st_mode) || before.st_size > MaxProfileBytes)
            return ReadResult::Failed;
        char chunk[65536];
        for (off_t at = 0;;) {
            ssize_t n = ::pread(file.fd, chunk, sizeof chunk, at);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return ReadResult::Failed;
            if (n == 0) break;
            text.append(chunk, static_cast<size_t>(n));
            at += n;
            if (text.size() > static_cast<size_t>(MaxProfileBytes)) return ReadResult::Failed;
        }
        if (::fstat(file.fd, &after) != 0) return ReadResult::Failed;
        if (StateOf(before) == StateOf(after) && static_cast<off_t>(text.size()) == after.st_size) {
            if (state != nullptr) *state = StateOf(after);
            return ReadResult::Read;
        }
    }
    return ReadResult::Unsettled;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool LockExclusive(int fd) {
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    return true;
}

struct Edit {
    std::string section;
    std::string key;
    std::string value;
};

// The writes waiting for one profile's commit, in the order they were made.
struct Gathered {
    std::string folder;
    std::string name;
    std::vector<Edit> edits;
};

int gatheringDepth = 0;
std::vector<Gathered>& Waiting() {
    static std::vector<Gathered> waiting;
    return waiting;
}

// Whether the profile is still the file that was read, as it was read: the same inode in the
// same state holding the same bytes (the bytes too, since a rewrite within one tick of the
// file system's clock to the same size leaves the times as they were), or still missing.
bool StillAsRead(const std::string& path, bool existed, const FileState& state, const std::string& text) {
    struct stat now;
    if (::lstat(path.c_str(), &now) != 0) return !existed && errno == ENOENT;
    if (!existed || !S_ISREG(now.st_mode) || !(StateOf(now) == state)) return false;
    std::string again;
    FileState stateAgain;
    return ReadWhole(path, again, &stateAgain) == ReadResult::Read && stateAgain == state && again == text;
}

// The lock file holds, on its first line, the state of the profile as the last commit under the
// lock left it: a profile in that state is whole. One in any other state was written by
// something that does not take the lock, maybe in place and not yet to its end. A second line,
// while a commit has a named temporary file beside the profile, names that file and its inode:
// what a writer that died then left is found by it, and nothing else is taken for it.
std::string StateRecord(const FileState& s) {
    return std::to_string(s.device) + " " + std::to_string(s.inode) + " " + std::to_string(s.size) + " " +
           std::to_string(s.modified.tv_sec) + " " + std::to_string(s.modified.tv_nsec) + " " +
           std::to_string(s.changed.tv_sec) + " " + std::to_string(s.changed.tv_nsec) + "\n";
}

// The lock file's lines, each with its "\n".
std::pair<std::string, std::string> LockRecord(int lock) {
    char bytes[4096];
    const ssize_t n = ::pread(lock, bytes, sizeof bytes, 0);
    const std::string text = n > 0 ? std::string(bytes, static_cast<size_t>(n)) : std::string();
    const size_t newline = text.find('\n');
    if (newline == std::string::npos) return {"", ""};
    return {text.substr(0, newline + 1), text.substr(newline + 1)};
}

bool WriteLockRecord(int lock, const std::string& record) {
    return ::pwrite(lock, record.data(), record.size(), 0) == static_cast<ssize_t>(record.size()) &&
           ::ftruncate(lock, static_cast<off_t>(record.size())) == 0;
}

bool CommittedUnderTheLock(int lock, const FileState& state) {
    return LockRecord(lock).first == StateRecord(state);
}

void RecordCommit(int lock, const std::string& path) {
    struct stat info;
    std::string record = ::lstat(path.c_str(), &info) == 0 ? StateRecord(StateOf(info)) : "";
    // A record that could not be written whole is no record: the next save reads the file
    // afresh either way, so a failure here costs only that.
    if (!WriteLockRecord(lock, record) && ::ftruncate(lock, 0) != 0) {
        // Nothing more to do: a lock file we cannot even empty matches no state.
    }
}

// The temporary file a commit is about to name (or has named) beside the profile, noted in the
// lock file before the name exists: its name, device and inode, and, once its text is whole,
// its size and time of change, so that a file a user made by that name later (which may get the
// inode back) is not taken for it. False when the note could not be written: then no name may
// be made.
bool NoteTemporary(int lock, const std::string& name, const struct stat& info, bool whole) {
    std::string state = LockRecord(lock).first;
    if (state.empty()) state = "\n";  // no state recorded: an empty first line
    const std::string written = whole ? std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) +
                                            " " + std::to_string(info.st_mtim.tv_nsec)
                                      : "- - -";
    return WriteLockRecord(lock, state + "temporary " + std::to_string(info.st_dev) + " " +
                                     std::to_string(info.st_ino) + " " + written + " " + name + "\n");
}

void ForgetTemporary(int lock) { WriteLockRecord(lock, LockRecord(lock).first); }

// The temporary file a writer that died left, if the lock file names one and that name is
// still the file it noted: only a writer holding the lock has one in flight, so under the lock
// it is stale. No other file beside the profile is touched.
void RemoveDeadWritersTemporary(int lock, const std::string& folder, const std::string& name) {
    const std::string note = LockRecord(lock).second;
    char device[32], inode[32], size[32], seconds[32], nanoseconds[32], leftover[256];
    if (std::sscanf(note.c_str(), "temporary %31s %31s %31s %31s %31s %255[^\n]", device, inode, size, seconds,
                    nanoseconds, leftover) != 6)
        return;
    const std::string ours = "." + name + ".";
    const std::string_view found = leftover;
    struct stat info;
    const std::string path = folder + "/" + leftover;
    if (found.substr(0, ours.size()) == ours && found.find('/') == std::string_view::npos &&
        ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && std::to_string(info.st_dev) == device &&
        std::to_string(info.st_ino) == inode &&
        (std::string_view(size) == "-" ||
         (std::to_string(info.st_size) == size && std::to_string(info.st_mtim.tv_sec) == seconds &&
          std::to_string(info.st_mtim.tv_nsec) == nanoseconds)))
        ::unlink(path.c_str());
    ForgetTemporary(lock);
}

// A name for a temporary file beside the profile: .FILE.XXXXXX, which fits beside the longest
// name a profile may have. A user's file by that name is never taken for one (it is made with
// O_EXCL, linked in only where no file stands, and removed only as the noted inode).
std::string TemporaryName(const std::string& name) {
    static std::mt19937 pick{std::random_device{}()};
    const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out = "." + name + ".";
    for (int i = 0; i < 6; ++i) out += letters[pick() % (sizeof letters - 1)];
    return out;
}

// The new text's file: unnamed (O_TMPFILE) while it is written, so that a death then leaves
// nothing; named only once it is whole, just before its rename. Where the file system has no
// unnamed files (or /proc is not there to link one in by), named from the start. Either way the
// name is noted in the lock file before it exists.
class Temporary {
public:
    Temporary(int lock, std::string folder, std::string name)
        : lock_(lock), folder_(std::move(folder)), name_(std::move(name)) {}
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary() { Drop(); }

    // Opens the file, unnamed when asked and the file system has them (the test switch makes it
    // one that has none).
    bool Open(bool unnamed) {
        if (unnamed && !platform_testing::Fail().unnamedFile.Fails())
            fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ >= 0) return true;
        return OpenNamed();
    }
    int Fd() const { return fd_; }

    // The whole file under a name of its own beside the profile, ready to be renamed over it.
    bool Name() {
        struct stat info;
        if (::fstat(fd_, &info) != 0) return false;
        if (!path_.empty()) return NoteTemporary(lock_, path_.substr(folder_.size() + 1), info, true);
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = TemporaryName(name_);
            const std::string path = folder_ + "/" + name;
            if (!NoteTemporary(lock_, name, info, true)) return false;
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                (errno != EEXIST && ::linkat(fd_, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0)) {
                path_ = path;
                return true;
            }
            if (errno != EEXIST) break;
        }
        ForgetTemporary(lock_);
        return false;
    }
    const std::string& Path() const { return path_; }

    // Renamed over the profile: the name is the profile's now, and the note goes with the
    // commit's record.
    void Renamed() { path_.clear(); }
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }
    // Removes a name still standing, and its note.
    void Drop() {
        if (!path_.empty()) {
            ::unlink(path_.c_str());
            ForgetTemporary(lock_);
            path_.clear();
        }
        Close();
    }
    // What a death leaves: the name stays, noted, for the next commit to remove.
    void Abandon() {
        path_.clear();
        Close();
    }
    bool Unnamed() const { return unnamed_; }

private:
    bool OpenNamed() {
        unnamed_ = false;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = TemporaryName(name_);
            const std::string path = folder_ + "/" + name;
            fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd_ < 0 && errno == EEXIST) continue;
            if (fd_ < 0) return false;
            path_ = path;
            struct stat info;
            if (::fstat(fd_, &info) != 0 || !NoteTemporary(lock_, name, info, false)) {
                Drop();
                return false;
            }
            return true;
        }
        return false;
    }

    int lock_;
    std::string folder_, name_;
    int fd_ = -1;
    bool unnamed_ = true;
    std::string path_;  // the name it stands under beside the profile, once it has one
};

// A rewrite in place by another program shows in the file's times as it goes; one whose last
// change is this recent may be in the middle of its writes, so the commit waits until the file
// has been quiet this long and looks again.
constexpr long QuietMs = 50;

long MsSince(const struct timespec& t) {
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long>((now.tv_sec - t.tv_sec) * 1000 + (now.tv_nsec - t.tv_nsec) / 1000000);
}

// StillAsRead, and for a profile that a program without the lock changed just before, still
// so once it has been quiet for QuietMs.
bool StillAsReadAndSettled(int lock, const std::string& path, bool existed, const FileState& state,
                           const std::string& text) {
    if (!StillAsRead(path, existed, state, text)) return false;
    if (!existed || CommittedUnderTheLock(lock, state)) return true;
    const long since = std::min(MsSince(state.modified), MsSince(state.changed));
    if (since >= QuietMs) return true;
    ::usleep(static_cast<useconds_t>((QuietMs - std::max(0L, since)) * 1000));
    return StillAsRead(path, existed, state, text);
}

// Another program that rewrites the profile in place without the lock can be caught in the
// middle of its rewrite; a commit that finds the file changed under it starts again this many
// times in all before it gives up.
constexpr int CommitAttempts = 5;

enum class Attempt { Done, Failed, Changed };

// One attempt at the replacement: read, edit, write beside, and rename only if the profile is
// still as it was read. A test switch stops it as a death would: whatever the steps before it
// left stays where it is.
Attempt CommitOnce(int lock, const std::string& folder, const std::string& name, const std::vector<Edit>& edits,
                   int attempt) {
    platform_testing::Switches& stop = platform_testing::Fail();
    const std::string path = folder + "/" + name;
    if (stop.profileRead.Fails()) return Attempt::Failed;
    struct stat old;
    bool existed = ::lstat(path.c_str(), &old) == 0;
    if (!existed && errno != ENOENT) return Attempt::Failed;
    if (existed && !S_ISREG(old.st_mode)) return Attempt::Failed;
    std::string text;
    FileState state;
    ReadResult read = ReadWhole(path, text, &state);
    if (read == ReadResult::Failed) return Attempt::Failed;
    if (read == ReadResult::Unsettled) return Attempt::Changed;
    // Changed between the two looks by something that does not take the lock.
    if ((read == ReadResult::Read) != existed) return Attempt::Changed;
    if (existed && !(state.device == old.st_dev && state.inode == old.st_ino)) return Attempt::Changed;

    std::string edited = text;
    for (const Edit& e : edits) edited = profile_text::SetProfileValue(edited, e.section, e.key, e.value);
    if (existed && edited == text) return Attempt::Done;

    if (stop.profileTemporary.Fails()) return Attempt::Failed;
    const mode_t mode = existed ? (old.st_mode & 07777) : 0600;
    Temporary out(lock, folder, name);
    // Written whole, synced and named, or false.
    auto write = [&](bool unnamed) {
        if (!out.Open(unnamed)) return false;
        if (stop.profileWrite.Fails()) {
            WriteAll(out.Fd(), edited.substr(0, edited.size() / 2));
            out.Abandon();
            return false;
        }
        if (!WriteAll(out.Fd(), edited) || ::fchmod(out.Fd(), mode) != 0) return false;
        if (stop.profileSync.Fails()) {
            out.Abandon();
            return false;
        }
        return ::fsync(out.Fd()) == 0;
    };
    if (!write(true)) return Attempt::Failed;
    if (stop.profileBeforeCheck != nullptr) stop.profileBeforeCheck(path.c_str(), attempt);
    if (!StillAsReadAndSettled(lock, path, existed, state, text)) return Attempt::Changed;
    // An unnamed file that cannot be linked in (no /proc, and a kernel that wants a privilege to
    // link by the descriptor) is written again under a name.
    if (!out.Name()) {
        if (!out.Unnamed()) return Attempt::Failed;
        out.Drop();
        if (!write(false) || !out.Name()) return Attempt::Failed;
    }
    if (!out.Close()) return Attempt::Failed;
    if (stop.profileRename.Fails()) {
        out.Abandon();
        return Attempt::Failed;
    }
    if (::rename(out.Path().c_str(), path.c_str()) != 0) return Attempt::Failed;
    out.Renamed();
    RecordCommit(lock, path);
    if (stop.profileFolderSync.Fails()) return Attempt::Failed;
    // The rename itself reaches the disk with the folder; the new file is whole either way.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd >= 0) ::fsync(dir.fd);
    return Attempt::Done;
}

// One replacement of the profile carrying every edit, or none of them.
bool Commit(const std::string& folder, const std::string& name, const std::vector<Edit>& edits) {
    platform_testing::Switches& stop = platform_testing::Fail();
    if (stop.profileFolders.Fails() || !MakeFolders(folder)) return false;
    const std::string path = folder + "/" + name;

    if (stop.profileLock.Fails()) return false;
    Fd lock(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.fd < 0 || !LockExclusive(lock.fd)) return false;
    // Before the no-change return, so that no save leaves a dead writer's file behind.
    if (stop.profileSweep.Fails()) return false;
    RemoveDeadWritersTemporary(lock.fd, folder, name);

    for (int attempt = 0; attempt < CommitAttempts; ++attempt) {
        // A short pause before each new attempt, growing, lets a rewrite in progress finish.
        if (attempt > 0) ::usleep(static_cast<useconds_t>(1000 << attempt));
        switch (CommitOnce(lock.fd, folder, name, edits, attempt)) {
            case Attempt::Done: return true;
            case Attempt::Failed: return false;
            case Attempt::Changed: break;
        }
    }
    return false;
}

// A commit, and for a profile whose values for this run are linked elsewhere, their keeping
// there too.
bool CommitAndKeep(const std::string& folder, const std::string& name, const std::vector<Edit>& edits) {
    return Commit(folder, name, edits) && profile_overrides::Landed(name);
}

// Commits the waiting writes of the profile FILE names now; true when none waited.
bool Flush(LPCSTR fileName) {
    std::optional<std::string> folder = ProfileFolder();
    if (!folder) return true;
    std::vector<Gathered>& waiting = Waiting();
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
        if (it->folder != *folder || it->name != fileName) continue;
        Gathered g = std::move(*it);
        waiting.erase(it);
        return CommitAndKeep(g.folder, g.name, g.edits);
    }
    return true;
}

}  // namespace

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
    const UINT fallback = static_cast<UINT>(defaultValue);
    if (section == nullptr || key == nullptr || fileName == nullptr) return fallback;
    if (!profile_text::IsProfileFileNameSafe(fileName)) return fallback;
    if (std::optional<std::string> given = profile_overrides::Find(fileName, section, key))
        return profile_text::ReadProfileUnsigned(*given);
    std::optional<std::string> folder = ProfileFolder();
    if (!folder) return fallback;
    std::string text;
    if (ReadWhole(*folder + "/" + fileName, text) != ReadResult::Read) return fallback;
    std::optional<std::string> value = profile_text::FindProfileValue(text, section, key);
    if (!value) return fallback;
    return profile_text::ReadProfileUnsigned(*value);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    if (section == nullptr && key == nullptr && value == nullptr && fileName != nullptr)
        return Flush(fileName) ? TRUE : FALSE;
    if (section == nullptr || key == nullptr || value == nullptr || fileName == nullptr) return FALSE;
    if (!profile_text::IsWritableSection(section) || !profile_text::IsWritableKey(key) ||
        !profile_text::IsWritableValue(value) || !profile_text::IsProfileFileNameSafe(fileName))
        return FALSE;
    std::optional<std::string> folder = ProfileFolder();
    if (!folder) return FALSE;
    Edit edit{section, key, value};
    if (gatheringDepth == 0) return CommitAndKeep(*folder, fileName, {edit}) ? TRUE : FALSE;

    std::vector<Gathered>& waiting = Waiting();
    auto it = std::find_if(waiting.begin(), waiting.end(),
                           [&](const Gathered& g) { return g.folder == *folder && g.name == fileName; });
    if (it == waiting.end()) it = waiting.insert(waiting.end(), Gathered{*folder, fileName, {}});
    it->edits.push_back(std::move(edit));
    return TRUE;
}

ProfileWriteGathering::ProfileWriteGathering() { ++gatheringDepth; }

// Nobody hears these commits' results: a program that must know flushes before returning.
ProfileWriteGathering::~ProfileWriteGathering() {
    if (--gatheringDepth > 0) return;
    std::vector<Gathered> waiting = std::move(Waiting());
    Waiting().clear();
    for (const Gathered& g : waiting) CommitAndKeep(g.folder, g.name, g.edits);
}
