// The render's destination and its end on a signal (destination.h).
//   Open: "-" is the standard output (refused when it is a terminal); a regular file or a new
//     name gets a new file in the same folder: O_TMPFILE, or where the file system has none
//     (NFS, vfat, CIFS, many FUSE file systems) NAME.XXXXXX, with the old file's permission
//     bits (a new name: 0666 less the umask); a socket or a terminal is refused; anything else
//     is opened for writing as it is, a FIFO without a reader waited for (on a terminal a line
//     says so while it waits, cleared once one comes, or by a signal that ends the wait).
//   Commit: the buffer written out, the new file synced, linked in under a free NAME.XXXXXX if
//     it was unnamed, and renamed over NAME; SIGTERM, SIGINT and SIGHUP wait while the name is
//     being swapped, so that they find either the named new file or none.
//   Every failure keeps the system's reason (strerror), a full disk's "No space left on device"
//     among them.
// Left out: keeping the old file's owner; syncing the folder after the rename.
#include "destination.h"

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

// What the signal handler undoes. It reads these only, and only plain words.
constexpr size_t NameRoom = 4096 + 16;
char temporaryName[NameRoom];
volatile sig_atomic_t temporaryNamed = 0;
volatile sig_atomic_t progressStanding = 0;

constexpr int EndingSignals[3] = {SIGTERM, SIGINT, SIGHUP};

// Holds SIGTERM, SIGINT and SIGHUP back while a name is created, swapped or removed.
class HoldSignals {
public:
    HoldSignals() {
        sigset_t held;
        sigemptyset(&held);
        for (int s : EndingSignals) sigaddset(&held, s);
        sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    ~HoldSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    HoldSignals(const HoldSignals&) = delete;
    HoldSignals& operator=(const HoldSignals&) = delete;

private:
    sigset_t previous_;
};

// Called with the signals held.
void NoteTemporary(const std::string& name) {
    if (name.empty() || name.size() >= NameRoom) {
        temporaryNamed = 0;
        return;
    }
    std::memcpy(temporaryName, name.c_str(), name.size() + 1);
    temporaryNamed = 1;
}

std::string Reason(int error) { return std::strerror(error); }

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void Handler(int signal) {
    const int saved = errno;
    if (temporaryNamed) ::unlink(temporaryName);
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

// A file that is not replaced, opened for writing as it is. Opening a FIFO waits for a reader.
int OpenInPlace(const std::string& path, const std::string& name, bool fifo) {
    constexpr int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
    if (!fifo) return ::open(path.c_str(), flags);
    int fd = ::open(path.c_str(), flags | O_NONBLOCK);
    if (fd >= 0) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
    if (errno != ENXIO) return -1;
    const bool told = isatty(STDERR_FILENO) == 1;
    if (told) WaitingLine(true, name);
    do fd = ::open(path.c_str(), flags);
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

Destination::~Destination() { Cancel(); }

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
    path_ = path;
    struct stat st;
    const bool exists = ::stat(path.c_str(), &st) == 0;
    // A name stat cannot see (new, or in a folder that is not there) goes the same way as a
    // regular file: the new file's creation says what is wrong.
    if (!exists || S_ISREG(st.st_mode)) {
        replaces_ = true;
        const mode_t mode = exists ? (st.st_mode & 07777) : NewFileMode();
        fd_ = ::open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            unnamed_ = true;
        } else {
            HoldSignals hold;
            std::string name = path + ".XXXXXX";
            fd_ = ::mkostemp(name.data(), O_CLOEXEC);
            if (fd_ < 0) {
                error = "cannot write " + name_ + ": " + Reason(errno);
                return false;
            }
            temporary_ = name;
            NoteTemporary(temporary_);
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
    fd_ = OpenInPlace(path, name_, S_ISFIFO(st.st_mode));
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
    HoldSignals hold;
    if (unnamed_) {
        // Linked in under a free temporary name first: a link cannot replace a name.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        std::random_device entropy;
        std::mt19937 pick(entropy());
        const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0; temporary_.empty() && attempt < 100; ++attempt) {
            std::string name = path_ + ".";
            for (int i = 0; i < 6; ++i) name += letters[pick() % (sizeof letters - 1)];
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                temporary_ = name;
                NoteTemporary(temporary_);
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
    if (::close(fd) != 0 || ::rename(temporary_.c_str(), path_.c_str()) != 0) {
        reason = Reason(errno);
        Cancel();
        return false;
    }
    temporary_.clear();
    temporaryNamed = 0;
    return true;
}

void Destination::Cancel() {
    HoldSignals hold;
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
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
