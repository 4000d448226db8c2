// A slow disk for the tests and the save benchmark, loaded into the program with LD_PRELOAD:
// every fsync and fdatasync waits SLOW_SYNC_MS milliseconds (10 when unset) before it runs.
// With SLOW_SYNC_LOG naming a file, each call first appends a line to it, so that a script can
// see how far a commit has come and kill the program inside it.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

using SyncCall = int (*)(int);

void NoteAndWait(const char* line, size_t length) {
    const int saved = errno;
    if (const char* log = std::getenv("SLOW_SYNC_LOG"); log != nullptr && log[0] != '\0') {
        int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ssize_t ignored = ::write(fd, line, length);
            (void)ignored;
            ::close(fd);
        }
    }
    const char* text = std::getenv("SLOW_SYNC_MS");
    const long ms = text != nullptr && text[0] != '\0' ? std::strtol(text, nullptr, 10) : 10;
    timespec pause{ms / 1000, (ms % 1000) * 1000000};
    while (ms > 0 && ::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
    errno = saved;
}

SyncCall Real(const char* name) { return reinterpret_cast<SyncCall>(::dlsym(RTLD_NEXT, name)); }

}  // namespace

extern "C" int fsync(int fd) {
    static const SyncCall real = Real("fsync");
    NoteAndWait("fsync\n", 6);
    return real(fd);
}

extern "C" int fdatasync(int fd) {
    static const SyncCall real = Real("fdatasync");
    NoteAndWait("fdatasync\n", 10);
    return real(fd);
}
