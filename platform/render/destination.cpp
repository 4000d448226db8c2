// The render's destination and its end on a signal (destination.h).
//   Open: "-" is the standard output (refused when it is a terminal). The name is looked up a
//     name at a time without following a link that another user could have planted
//     (core/planted_link.h: theirs, in a sticky folder everyone may write into): such a link is
//     refused, and every later step works in the folder found then, by its descriptor. A regular
//     file, a new name, or a link that leads to one or to nothing, gets a new file in that
//     folder: O_TMPFILE, or where the file system has none (NFS, vfat, CIFS, many FUSE file
//     systems) or /proc is not there to link it in by, NAME.XXXXXX; its mode is the old regular
//     file's permission bits, else 0666 less the umask, never a set-id bit. A socket or a
//     terminal is refused; anything else (a device, a FIFO, also through a link) is opened for
//     writing as it is, a FIFO without a reader waited for (on a terminal a line says so while it
//     waits, cleared once one comes, or by a signal that ends the wait).
//   Commit: the buffer written out, the new file synced, linked in under a free NAME.XXXXXX if
//     it was unnamed, and renamed over NAME; SIGTERM, SIGINT and SIGHUP wait while the name is
//     being swapped, so that they find either the named new file or none.
//   Every failure keeps the system's reason (strerror), a full disk's "No space left on device"
//     among them.
// Left out: keeping the old file's owner; syncing the folder after the rename.
#include "destination.h"
#include "../core/ending_signals.h"

#include "../core/planted_link.h"
#include "../host/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace render {

namespace {

constexpr size_t SinkBuffer = size_t{64} << 10;

// What the signal handler undoes: the named new file, by its name in its folder. It reads these
// only, and only plain words.
constexpr size_t NameRoom = 4096 + 16;
char temporaryName[NameRoom];
volatile sig_atomic_t temporaryFolder = -1;
volatile sig_atomic_t temporaryNamed = 0;
volatile sig_atomic_t progressStanding = 0;

// Called with the signals held.
void NoteTemporary(int folder, const std::string& name) {
    if (name.empty() || name.size() >= NameRoom) {
        temporaryNamed = 0;
        return;
    }
    std::memcpy(temporaryName, name.c_str(), name.size() + 1);
    temporaryFolder = folder;
    temporaryNamed = 1;
}

std::string Reason(int error) { return std::strerror(error); }

// NAME.XXXXXX: six letters or digits after the name, as mkstemp picks them.
class TemporaryNames {
public:
    TemporaryNames() : pick_(std::random_device{}()) {}
    std::string Next(const std::string& name) {
        static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::string next = name + ".";
        for (int i = 0; i < 6; ++i) next += Letters[pick_() % (sizeof Letters - 1)];
        return next;
    }

private:
    std::mt19937 pick_;
};
constexpr int TemporaryAttempts = 100;

// An unnamed file is linked in through /proc/self/fd: without /proc (a chroot, a container
// that has none) it could be written but never named, so a named one is made instead.
bool CanBeLinkedIn(int fd) {
    struct stat own {}, seen {};
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::fstat(fd, &own) == 0 && ::stat(self.c_str(), &seen) == 0 && own.st_dev == seen.st_dev &&
           own.st_ino == seen.st_ino;
}

std::string PlantedLine(const std::string& name, const std::string& link) {
    const std::string shown = Printable(link);
    return "cannot write " + name + ": " + (shown == name ? "it" : shown) +
           " is a link that another user could have planted (theirs, in a sticky folder that everyone may write "
           "into): not followed";
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void Handler(int signal) {
    const int saved = errno;
    if (temporaryNamed) ::unlinkat(temporaryFolder, temporaryName, 0);
    if (progressStanding) {
        const char clear[] = "\r\033[K";
        ssize_t ignored = ::write(STDERR_FILENO, clear, sizeof clear - 1);
        (void)ignored;
    }
    // The signal is held while its handler runs: raised again, it ends the process with its
    // default action as soon as the handler returns.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
    errno = saved;
}

// The line that stands on the terminal while a FIFO waits for its reader, as the progress line
// does: a signal that ends the wait clears it too.
void WaitingLine(bool shown, const std::string& name) {
    if (shown)
        std::fprintf(stderr, "\rcosmoria: %s is a named pipe: waiting for a reader\033[K", name.c_str());
    else
        std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    progressStanding = shown ? 1 : 0;
}

// A file that is not replaced, opened for writing as it is (the name in folder, which the walk
// found to be no link: one put there since is not followed). Opening a FIFO waits for a reader.
int OpenInPlace(int folder, const std::string& path, const std::string& name, bool fifo) {
    constexpr int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW;
    if (!fifo) return ::openat(folder, path.c_str(), flags);
    int fd = ::openat(folder, path.c_str(), flags | O_NONBLOCK);
    if (fd >= 0) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
    if (errno != ENXIO) return -1;
    const bool told = isatty(STDERR_FILENO) == 1;
    if (told) WaitingLine(true, name);
    do fd = ::openat(folder, path.c_str(), flags);
    while (fd < 0 && errno == EINTR);
    const int openError = errno;
    if (told) WaitingLine(false, name);
    errno = openError;
    return fd;
}

}  // namespace

void FdSink::Attach(int fd) {
    fd_ = fd;
    buffer_.reserve(SinkBuffer);
}

bool FdSink::Drain() {
    size_t done = 0;
    while (!Failed() && done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            error_ = Reason(errno);
        else if (n == 0)
            error_ = "no byte could be written";
        else
            done += static_cast<size_t>(n);
    }
    buffer_.clear();
    return !Failed();
}

void FdSink::Write(const uint8_t* data, size_t size) {
    if (Failed() || size == 0) return;
    buffer_.insert(buffer_.end(), data, data + size);
    if (buffer_.size() >= SinkBuffer) Drain();
}

Destination::~Destination() {
    Cancel();
    if (folder_ >= 0) ::close(folder_);
}

bool Destination::Open(const std::string& path, std::string& error) {
    if (path == "-") {
        name_ = "the standard output";
        if (isatty(STDOUT_FILENO)) {
            error = "will not write a picture to a terminal: redirect the standard output";
            return false;
        }
        fd_ = STDOUT_FILENO;
        sink_.Attach(fd_);
        return true;
    }
    name_ = Printable(path);
    const uid_t user = ::geteuid();
    PathWalk walk = WalkPath(path, user, false);
    if (!walk.planted.empty()) {
        error = PlantedLine(name_, walk.planted);
        return false;
    }
    if (!walk.Ok()) {
        error = "cannot write " + name_ + ": " + Reason(walk.error);
        return false;
    }
    struct stat st {};
    const bool exists = ::fstatat(walk.folder, walk.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) {
        error = "cannot write " + name_ + ": " + Reason(errno);
        return false;
    }
    bool replaced = !exists || S_ISREG(st.st_mode);
    const mode_t mode = exists && S_ISREG(st.st_mode) ? (st.st_mode & 0777) : NewFileMode();
    folder_ = walk.TakeFolder();
    base_ = walk.name;
    if (exists && S_ISLNK(st.st_mode)) {
        // Where the link leads, looked up as carefully: nothing there or a regular file, and the
        // link is replaced as a new name is (what it leads to stays as it was); a device or a
        // FIFO is written into.
        PathWalk through = WalkPath(path, user, true);
        if (!through.planted.empty()) {
            error = PlantedLine(name_, through.planted);
            return false;
        }
        if (!through.Ok()) {
            error = "cannot write " + name_ + ": " + Reason(through.error);
            return false;
        }
        struct stat target {};
        const bool there = ::fstatat(through.folder, through.name.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0;
        replaced = !there || S_ISREG(target.st_mode);
        if (!replaced) {
            st = target;
            ::close(folder_);
            folder_ = through.TakeFolder();
            base_ = through.name;
        }
    }
    if (replaced) {
        replaces_ = true;
        fd_ = ::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd_ >= 0 && !CanBeLinkedIn(fd_)) {
            ::close(fd_);
            fd_ = -1;
        }
        if (fd_ >= 0) {
            unnamed_ = true;
        } else {
            HoldEndingSignals hold;
            TemporaryNames names;
            for (int attempt = 0; fd_ < 0 && attempt < TemporaryAttempts; ++attempt) {
                const std::string name = names.Next(base_);
                fd_ = ::openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
                if (fd_ >= 0) temporary_ = name;
                else if (errno != EEXIST) break;
            }
            if (fd_ < 0) {
                error = "cannot write " + name_ + ": " + Reason(errno);
                return false;
            }
            NoteTemporary(folder_, temporary_);
        }
        ownsFd_ = true;
        if (::fchmod(fd_, mode) != 0) {
            error = "cannot write " + name_ + ": " + Reason(errno);
            Cancel();
            return false;
        }
        sink_.Attach(fd_);
        return true;
    }
    if (S_ISSOCK(st.st_mode)) {
        error = "cannot write " + name_ + ": it is a socket";
        return false;
    }
    fd_ = OpenInPlace(folder_, base_, name_, S_ISFIFO(st.st_mode));
    if (fd_ < 0) {
        error = "cannot write " + name_ + ": " + Reason(errno);
        return false;
    }
    ownsFd_ = true;
    // A terminal by its name is refused as "-" on one is.
    if (isatty(fd_)) {
        Cancel();
        error = "will not write a picture to a terminal: " + name_ + " is one";
        return false;
    }
    sink_.Attach(fd_);
    return true;
}

bool Destination::Commit(std::string& reason) {
    if (!sink_.Drain()) {
        reason = sink_.Error();
        Cancel();
        return false;
    }
    if (!replaces_) {
        const bool closed = !ownsFd_ || ::close(fd_) == 0;
        if (!closed) reason = Reason(errno);
        ownsFd_ = false;
        fd_ = -1;
        return closed;
    }
    if (::fsync(fd_) != 0) {
        reason = Reason(errno);
        Cancel();
        return false;
    }
    HoldEndingSignals hold;
    if (unnamed_) {
        // Linked in under a free temporary name first: a link cannot replace a name.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        TemporaryNames names;
        for (int attempt = 0; temporary_.empty() && attempt < TemporaryAttempts; ++attempt) {
            const std::string name = names.Next(base_);
            if (::linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                temporary_ = name;
                NoteTemporary(folder_, temporary_);
            } else if (errno != EEXIST) {
                break;
            }
        }
        if (temporary_.empty()) {
            reason = Reason(errno);
            Cancel();
            return false;
        }
    }
    const int fd = fd_;
    fd_ = -1;
    ownsFd_ = false;
    if (::close(fd) != 0 || ::renameat(folder_, temporary_.c_str(), folder_, base_.c_str()) != 0) {
        reason = Reason(errno);
        Cancel();
        return false;
    }
    temporary_.clear();
    temporaryNamed = 0;
    return true;
}

void Destination::Cancel() {
    HoldEndingSignals hold;
    if (!temporary_.empty()) {
        ::unlinkat(folder_, temporary_.c_str(), 0);
        temporary_.clear();
        temporaryNamed = 0;
    }
    if (ownsFd_) ::close(fd_);
    ownsFd_ = false;
    fd_ = -1;
}

EndOnSignal::EndOnSignal() {
    struct sigaction action {};
    action.sa_handler = Handler;
    sigemptyset(&action.sa_mask);
    for (int s : EndingSignals) sigaddset(&action.sa_mask, s);
    for (int i = 0; i < 3; ++i) {
        ::sigaction(EndingSignals[i], nullptr, &previous_[i]);
        // A signal ignored by whoever started the render (nohup, a background job) stays so.
        if (previous_[i].sa_handler != SIG_IGN) ::sigaction(EndingSignals[i], &action, nullptr);
    }
}

EndOnSignal::~EndOnSignal() {
    for (int i = 0; i < 3; ++i) ::sigaction(EndingSignals[i], &previous_[i], nullptr);
}

void EndOnSignal::ProgressShown(bool shown) { progressStanding = shown ? 1 : 0; }

}  // namespace render
