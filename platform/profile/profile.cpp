// Private profiles on Linux: INI files in the user's configuration folder.
//   GetPrivateProfileIntA: a value given for this run (profile_overrides.h) is read in place of
//     the file's, by the same rules; otherwise reads FILE in
//     ${XDG_CONFIG_HOME:-$HOME/.config}/cosmoria/ (an XDG_CONFIG_HOME or HOME that is not an
//     absolute path is passed over, as the XDG rules say) and reads the key's value by
//     profile_text's rules: leading blanks, then decimal digits;
//     no digit is 0, a sign is not a digit, past 32 bits is 4294967295. A missing or unreadable
//     file, section or key, a null argument, or a FILE that is not a plain name (see
//     IsProfileFileNameSafe: no '/', no "..") gives the default. Creates and changes nothing.
//   WritePrivateProfileStringA: a write made while the program handles a message (profile.h)
//     is only noted and returns TRUE: accepted, not yet in the file (profile writes were always
//     cached, so callers were never promised more). A profile's notes reach it in one commit
//     when the outermost message returns, or at a flush, WritePrivateProfileStringA(NULL, NULL,
//     NULL, FILE), which commits FILE's notes at once and returns TRUE when they are in the
//     file (or none waited) and FALSE when the commit failed; a commit's notes are dropped
//     either way. Outside any message a write is a commit of its own and returns its result.
//     A read sees the file, not notes still waiting.
//     A commit creates the folders (mode 0700) and, under an flock on FILE.lock beside the
//     profile held from the first look to the rename, removes the temporaries of writers that
//     died, reads FILE, makes the noted edits on the text in order (profile_text), writes it to
//     a temporary .FILE.XXXXXX in the same folder with the old file's permission bits (0600
//     for a new file), fsyncs it, renames it over FILE and fsyncs the folder. A crash at any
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
#include "../testing.h"
#include "../win.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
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

enum class ReadResult { Read, Missing, Failed };

// The whole file; a FIFO or device is refused without blocking on it.
ReadResult ReadWhole(const std::string& path, std::string& text) {
    text.clear();
    Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    struct stat info;
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > MaxProfileBytes)
        return ReadResult::Failed;
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(file.fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ReadResult::Failed;
        if (n == 0) break;
        text.append(chunk, static_cast<size_t>(n));
        if (text.size() > static_cast<size_t>(MaxProfileBytes)) return ReadResult::Failed;
    }
    return ReadResult::Read;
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

// Temporary files of this profile left by a writer that died before its rename. Only a writer
// holding the lock has one in flight, so under the lock every one found is stale.
void RemoveStaleTemporaries(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const std::string prefix = "." + name + ".";
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view entryName = entry->d_name;
        if (entryName.size() != prefix.size() + 6 || entryName.substr(0, prefix.size()) != prefix) continue;
        bool generated = true;
        for (char c : entryName.substr(prefix.size()))
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) generated = false;
        if (generated) ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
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

// One replacement of the profile carrying every edit, or none of them. A test switch stops it
// as a death would: whatever the steps before it left stays where it is.
bool Commit(const std::string& folder, const std::string& name, const std::vector<Edit>& edits) {
    platform_testing::Switches& stop = platform_testing::Fail();
    if (stop.profileFolders.Fails() || !MakeFolders(folder)) return false;
    const std::string path = folder + "/" + name;

    if (stop.profileLock.Fails()) return false;
    Fd lock(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.fd < 0 || !LockExclusive(lock.fd)) return false;
    // Before the no-change return below, so that no save leaves a dead writer's file behind.
    if (stop.profileSweep.Fails()) return false;
    RemoveStaleTemporaries(folder, name);

    if (stop.profileRead.Fails()) return false;
    struct stat old;
    bool existed = ::lstat(path.c_str(), &old) == 0;
    if (!existed && errno != ENOENT) return false;
    if (existed && !S_ISREG(old.st_mode)) return false;
    std::string text;
    ReadResult read = ReadWhole(path, text);
    if (read == ReadResult::Failed) return false;
    // Changed between the two looks by something that does not take the lock: leave it be.
    if ((read == ReadResult::Read) != existed) return false;

    std::string edited = text;
    for (const Edit& e : edits) edited = profile_text::SetProfileValue(edited, e.section, e.key, e.value);
    if (existed && edited == text) return true;

    if (stop.profileTemporary.Fails()) return false;
    std::string temporary = folder + "/." + name + ".XXXXXX";
    Fd out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (out.fd < 0) return false;
    if (stop.profileWrite.Fails()) {
        WriteAll(out.fd, edited.substr(0, edited.size() / 2));
        return false;
    }
    const mode_t mode = existed ? (old.st_mode & 07777) : 0600;
    if (!WriteAll(out.fd, edited) || ::fchmod(out.fd, mode) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    if (stop.profileSync.Fails()) return false;
    if (::fsync(out.fd) != 0 || !out.Close()) {
        ::unlink(temporary.c_str());
        return false;
    }
    if (stop.profileRename.Fails()) return false;
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    if (stop.profileFolderSync.Fails()) return false;
    // The rename itself reaches the disk with the folder; the new file is whole either way.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd >= 0) ::fsync(dir.fd);
    return true;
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
        return Commit(g.folder, g.name, g.edits);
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
    if (gatheringDepth == 0) return Commit(*folder, fileName, {edit}) ? TRUE : FALSE;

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
    for (const Gathered& g : waiting) Commit(g.folder, g.name, g.edits);
}
