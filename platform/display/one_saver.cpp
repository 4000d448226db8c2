// One saver a session (one_saver.h).
#include "one_saver.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The place as one file name: letters, digits, '.', '-' and '_' as they are, every other byte as
// %XX, so that two places never share a name.
std::string AsFileName(const std::string& place) {
    std::string out;
    for (const char ch : place) {
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '.' || b == '-' ||
            b == '_') {
            out += ch;
        } else {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", b);
            out += code;
        }
    }
    return out;
}

// $XDG_RUNTIME_DIR when it is a folder of ours (not a link) that no one else may enter.
std::string PrivateRuntimeFolder() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir == nullptr || dir[0] != '/') return {};
    struct stat info {};
    if (::lstat(dir, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        return {};
    return dir;
}

}  // namespace

SaverSlot::SaverSlot(const std::string& kind, const std::string& place) {
    const std::string folder = PrivateRuntimeFolder();
    if (folder.empty() || place.empty()) return;
    const std::string name = "cosmoria-" + kind + "-" + AsFileName(place) + ".lock";
    // A name too long for the system is no slot at all.
    if (name.size() > NAME_MAX) return;
    const std::string path = folder + "/" + name;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        ::close(fd);
        return;
    }
    path_ = path;
    int locked;
    while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked == 0) {
        fd_ = fd;
        return;
    }
    elsewhere_ = errno == EWOULDBLOCK;
    ::close(fd);
}

SaverSlot::~SaverSlot() {
    if (fd_ >= 0) ::close(fd_);
}
