// The autostart entry of the idle watch (autostart.h). The folder is found by a walk that
// follows no link another user could have planted (core/planted_link.h), and every step after
// goes through one descriptor of it, so that what was checked is what is written. The new entry
// is unnamed (O_TMPFILE) until it is whole, then linked in beside the old one and renamed over
// it with the ending signals held; where the file system has no unnamed files it is named from
// the start, a name that no session reads as an entry.
#include "platform/startup/autostart.h"
#include "platform/core/ending_signals.h"
#include "platform/core/planted_link.h"
#include "platform/host/command_line.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

namespace {

// A descriptor closed when it goes out of scope.
struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

AutostartResult Cannot(const std::string& why) { return {2, "cosmoria: " + why}; }

std::string Reason(int error) { return std::strerror(error); }

bool ValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
        if (c < 0x80) length = 1;
        else if (c >= 0xC2 && c <= 0xDF) length = 2;
        else if (c >= 0xE0 && c <= 0xEF) length = 3, low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
        else if (c >= 0xF0 && c <= 0xF4) length = 4, low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
        else return false;
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if (k == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) return false;
        }
        i += length;
    }
    return true;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat x {}, y {};
    return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// Creates every missing folder of the absolute path, each with mode 0700.
bool MakeFolders(const std::string& path, int& error) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = errno;
            return false;
        }
        if (slash == std::string::npos) return true;
    }
}

bool WriteAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A free name beside the entry for the temporary, passed to make (which fails with EEXIST when
// it is taken): it ends in no ".desktop", so a session never runs one that a crash left behind.
template <typename Make>
bool TemporaryName(std::string& name, const Make& make) {
    timespec now {};
    for (int attempt = 0; attempt < 100; ++attempt) {
        ::clock_gettime(CLOCK_REALTIME, &now);
        name = "." + std::string(AutostartEntryName) + "." + std::to_string(::getpid()) + "-" +
               std::to_string(now.tv_nsec) + "-" + std::to_string(attempt);
        if (make(name)) return true;
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

// The entry's text written whole into folder under the entry's name. False with errno set,
// nothing of it left.
bool WriteEntry(int folder, const std::string& text) {
    Fd out(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
    std::string temporary;
    const bool unnamed = out.fd >= 0;
    if (!unnamed && !TemporaryName(temporary, [&](const std::string& name) {
            out.fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            return out.fd >= 0;
        }))
        return false;
    bool ok = WriteAll(out.fd, text) && ::fsync(out.fd) == 0;
    HoldEndingSignals hold;
    // Linked in through /proc, or else by the descriptor itself (which needs a capability).
    const std::string self = "/proc/self/fd/" + std::to_string(out.fd);
    if (ok && unnamed)
        ok = TemporaryName(temporary, [&](const std::string& name) {
            return ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                   (errno != EEXIST && ::linkat(out.fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0);
        });
    const int fd = out.fd;
    out.fd = -1;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::renameat(folder, temporary.c_str(), folder, AutostartEntryName) == 0;
    if (!ok && !temporary.empty()) {
        const int saved = errno;
        ::unlinkat(folder, temporary.c_str(), 0);
        errno = saved;
    }
    return ok;
}

// The autostart folder, opened through a walk that follows no planted link; made (mode 0700,
// and any folder above it) when make and it is missing. -1 with the line's reason in why, or
// with why empty when it is missing.
int OpenFolder(const std::string& folder, bool make, std::string& why) {
    const auto planted = [&why](const std::string& link) {
        why = Printable(link) +
              " is a link that another user could have planted (theirs, in a sticky folder that everyone may write "
              "into): not followed";
        return -1;
    };
    if (make) {
        // Nothing made through a planted link either.
        if (const PathWalk first = WalkPath(folder, ::geteuid(), true); !first.planted.empty())
            return planted(first.planted);
        int error = 0;
        if (!MakeFolders(folder, error)) {
            why = "cannot make " + Printable(folder) + ": " + Reason(error);
            return -1;
        }
    }
    const PathWalk walk = WalkPath(folder, ::geteuid(), true);
    if (!walk.planted.empty()) return planted(walk.planted);
    int fd = -1;
    if (walk.Ok()) fd = ::openat(walk.folder, walk.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    else errno = walk.error;
    if (fd < 0) why = errno == ENOENT && !make ? "" : "cannot open " + Printable(folder) + ": " + Reason(errno);
    return fd;
}

}  // namespace

std::string UserConfigHome() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return config;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.config";
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return std::string(found->pw_dir) + "/.config";
    return {};
}

std::string ExecWord(const std::string& path) {
    if (path.empty() || !ValidUtf8(path)) return {};
    // The desktop entry rules' reserved characters: any of them makes the word quoted.
    constexpr std::string_view Reserved = " \t\n\"'\\><~|&;$*?#()`";
    bool quoted = false;
    for (const char c : path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return {};
        if (Reserved.find(c) != std::string_view::npos) quoted = true;
    }
    std::string word = quoted ? "\"" : "";
    for (const char c : path) {
        if (c == '%') {
            word += "%%";  // a field code otherwise
        } else if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            // Escaped for the quoting ("\$"), then that backslash, and a path's own, for the
            // string value ("\\$", "\\\\"): the value's escapes are read first.
            word += c == '\\' ? "\\\\\\\\" : std::string("\\\\") + c;
        } else {
            word += c;
        }
    }
    return quoted ? word + "\"" : word;
}

std::string ExecProgram(const std::string& self, const char* searchPath) {
    std::string_view rest = searchPath != nullptr ? searchPath : "";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string folder(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        // A relative folder names another place in each working folder: the session's is not this shell's.
        if (folder.empty() || folder[0] != '/') continue;
        const std::string candidate = folder + "/cosmoria";
        struct stat info {};
        if (::stat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(candidate.c_str(), X_OK) != 0)
            continue;
        // The first one found is the one the session would run.
        return SameFile(candidate, self) ? "cosmoria" : self;
    }
    return self;
}

std::string AutostartEntryText(const std::string& execWord, uint32_t seconds) {
    const std::string idle = std::to_string(seconds);
    return "# Written by cosmoria --autostart " + idle + "; cosmoria --autostart off removes it.\n"
           "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Cosmoria idle watch\n"
           "Comment=Starts the Cosmoria screen saver when the session has been idle for " + idle + " seconds\n"
           "Exec=" + execWord + " --idle " + idle + "\n"
           "Icon=cosmoria\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "StartupNotify=false\n";
}

AutostartResult EditAutostart(uint32_t seconds, const std::string& configHome, const std::string& program) {
    const bool on = seconds > 0;
    if (configHome.empty())
        return Cannot("neither XDG_CONFIG_HOME nor HOME is an absolute path: there is no autostart folder");
    const std::string folder = configHome + "/autostart";
    // Echoed as the command line's words are: the folder comes from the environment.
    const std::string shownFolder = Printable(folder);
    const std::string entry = Printable(folder + "/" + AutostartEntryName);
    const std::string word = on ? ExecWord(program) : "";
    if (on && word.empty()) return Cannot("a desktop entry cannot name this program: " + Printable(program));
    const char* nothing = on ? "nothing written" : "nothing removed";

    std::string why;
    Fd dir(OpenFolder(folder, on, why));
    if (dir.fd < 0) {
        if (why.empty()) return {0, "There is no " + entry + ": nothing to remove."};
        return Cannot(why + "; " + nothing);
    }
    struct stat info {};
    if (::fstat(dir.fd, &info) != 0) return Cannot("cannot open " + shownFolder + ": " + Reason(errno));
    if (info.st_uid != ::geteuid() || (info.st_mode & 022) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return Cannot(shownFolder + " is not a folder of yours that only you may write (owner " +
                      std::to_string(info.st_uid) + ", mode " + mode + "): " + nothing);
    }
    struct stat old {};
    const bool existed = ::fstatat(dir.fd, AutostartEntryName, &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!existed && errno != ENOENT) return Cannot("cannot read " + entry + ": " + Reason(errno));
    if (existed && !S_ISREG(old.st_mode))
        return Cannot(entry + (S_ISLNK(old.st_mode) ? " is a symbolic link" : " is not a file") + ": " + nothing);

    if (!on) {
        if (!existed) return {0, "There is no " + entry + ": nothing to remove."};
        if (::unlinkat(dir.fd, AutostartEntryName, 0) != 0)
            return Cannot("cannot remove " + entry + ": " + Reason(errno));
        ::fsync(dir.fd);
        return {0, "Removed " + entry + ": logins no longer start the idle watch."};
    }
    if (!WriteEntry(dir.fd, AutostartEntryText(word, seconds)))
        return Cannot("cannot write " + entry + ": " + Reason(errno) + "; nothing changed");
    // The rename reaches the disk with the folder; the entry is whole either way.
    ::fsync(dir.fd);
    return {0, std::string(existed ? "Replaced " : "Wrote ") + entry + ": each login now starts " +
                   Printable(program) + " --idle " + std::to_string(seconds) + "."};
}

AutostartResult RunAutostart(uint32_t seconds) {
    std::string self;
    if (seconds > 0) {
        char path[4096];
        const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
        if (n > 0) self.assign(path, static_cast<size_t>(n));
        // A program replaced or removed since it started has no path to give the session.
        if (self.empty() || self[0] != '/' || !SameFile(self, "/proc/self/exe"))
            return Cannot("cannot tell where this program's file is (replaced or removed since it started?): "
                          "nothing written");
        self = ExecProgram(self, std::getenv("PATH"));
    }
    return EditAutostart(seconds, UserConfigHome(), self);
}
