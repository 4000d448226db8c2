// Finding and starting the toolkit program (toolkit_calls.h).
//   FindToolkitProgram: cosmoria-qt in this program's own folder (as the build tree has them),
//     else at COSMORIA_TOOLKIT_FROM_BIN relative to it (as they are installed); never looked up
//     in $PATH or the working folder, so that no other program of that name is run. The first of
//     the two that is there is the one: used only when it, and every folder it is looked up
//     through from the saver program's prefix on (the folder the relative path's ".." reach),
//     belong to root or to the user running it and may be written by no one else (a folder that
//     others may write into only with the sticky bit, where they cannot move what is not
//     theirs), with no link on the way that another user could have planted
//     (core/planted_link.h); else the reason, and nothing is run.
//   ToolkitProgram: this program's folder from /proc/self/exe, or where there is no /proc, from
//     the absolute name it was started by (AT_EXECFN).
//   HandOverToToolkit: execv with the arguments kept; signals caught meanwhile go back to their
//     default action on exec, ignored ones (SIGPIPE) stay ignored.
//   ShowMessageBoxByToolkit: fork and exec "cosmoria-qt --message-box CAPTION TEXT", then wait,
//     asking stop() every WaitStepMs; a box that could not be shown (its program missing, or
//     no display for it) leaves its text on stderr.
#include "toolkit_calls.h"

#include "../core/planted_link.h"
#include "../win.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef COSMORIA_TOOLKIT_FROM_BIN
#define COSMORIA_TOOLKIT_FROM_BIN "../libexec/cosmoria/cosmoria-qt"
#endif

namespace {
constexpr char ToolkitName[] = "cosmoria-qt";
constexpr int WaitStepMs = 20;
std::vector<char*> kept;

std::string Owner(uid_t uid) {
    const passwd* account = getpwuid(uid);
    if (account == nullptr) return "user " + std::to_string(uid);
    return "user " + std::string(account->pw_name) + " (" + std::to_string(uid) + ")";
}

std::string Mode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

bool TrustedOwner(const struct stat& st) { return st.st_uid == 0 || st.st_uid == geteuid(); }

// A folder the toolkit program is looked up through: its entries stay as their owners left them.
std::string FolderProblem(int folder, const std::string& path) {
    struct stat st {};
    if (fstat(folder, &st) != 0) return Printable(path) + " cannot be read: " + std::strerror(errno);
    if (!TrustedOwner(st))
        return Printable(path) + ", on the way to it, belongs to " + Owner(st.st_uid) + ", neither root nor you";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
        return Printable(path) + ", on the way to it, may be written by others (mode " + Mode(st.st_mode) + ")";
    return "";
}

// The toolkit program at rest below from: its path, or why it is not used; nothing at all
// (both empty) when it is not there.
ToolkitLookup LookAt(const std::string& from, const std::string& rest) {
    const uid_t user = geteuid();
    const std::string named = (from == "/" ? "" : from) + "/" + rest;
    const std::string shown = Printable(named);
    ToolkitLookup found;
    const PathWalk seen = WalkPath(from, rest, user, true);
    struct stat st {};
    if (seen.Ok() && fstatat(seen.folder, seen.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
        return found;
    if (!seen.Ok() && seen.planted.empty() && (seen.error == ENOENT || seen.error == ENOTDIR)) return found;
    const PathWalk walk = WalkPath(from, rest, user, true, FolderProblem);
    if (!walk.planted.empty()) {
        found.why = "but " + Printable(walk.planted) +
                    ", on the way to it, is a link that another user could have planted: not run";
    } else if (!walk.refused.empty()) {
        found.why = "but " + walk.refused + ": not run";
    } else if (!walk.Ok()) {
        found.why = "but " + shown + " cannot be reached: " + std::strerror(walk.error);
    } else if (fstatat(walk.folder, walk.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        found.why = "but " + shown + " cannot be read: " + std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        found.why = "but " + shown + " is a folder";
    } else if (!S_ISREG(st.st_mode)) {
        found.why = "but " + shown + " is not a regular file";
    } else if (!TrustedOwner(st)) {
        found.why = "but " + shown + " belongs to " + Owner(st.st_uid) + ", neither root nor you: not run";
    } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        found.why = "but " + shown + " may be written by others (mode " + Mode(st.st_mode) + "): not run";
    } else if (faccessat(walk.folder, walk.name.c_str(), X_OK, AT_EACCESS) != 0) {
        found.why = "but " + shown + " is not executable";
    } else {
        found.program = (walk.folderPath == "/" ? "" : walk.folderPath) + "/" + walk.name;
    }
    return found;
}

// This program's folder, or empty with the reason.
std::string OwnFolder(std::string& why) {
    std::vector<char> self(4096);
    const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
    std::string path;
    if (n > 0) {
        path.assign(self.data(), static_cast<size_t>(n));
    } else {
        const int error = errno;
        const auto* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
        char* resolved = started != nullptr && started[0] == '/' ? realpath(started, nullptr) : nullptr;
        if (resolved == nullptr) {
            why = std::string("but where this program lies cannot be told (/proc/self/exe: ") + std::strerror(error) + ")";
            return "";
        }
        path = resolved;
        std::free(resolved);
    }
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}
}  // namespace

const char ToolkitFromBin[] = COSMORIA_TOOLKIT_FROM_BIN;

void KeepProgramArguments(int argc, char** argv) { kept.assign(argv, argv + argc); }

ToolkitLookup FindToolkitProgram(const std::string& folder) {
    // The installed place: its leading ".." lead from this program's folder to the prefix.
    std::string prefix = folder, rest = ToolkitFromBin;
    while (rest.compare(0, 3, "../") == 0) {
        rest.erase(0, 3);
        const size_t slash = prefix.rfind('/');
        prefix = slash == std::string::npos || slash == 0 ? "/" : prefix.substr(0, slash);
    }
    for (const auto& [from, below] : {std::pair<std::string, std::string>{folder, ToolkitName}, {prefix, rest}}) {
        ToolkitLookup found = LookAt(from, below);
        if (!found.program.empty() || !found.why.empty()) return found;
    }
    return {"", "which is not installed beside this program"};
}

ToolkitLookup FindToolkitProgram() {
    std::string why;
    const std::string folder = OwnFolder(why);
    if (folder.empty()) return {"", why.empty() ? "which is not installed beside this program" : why};
    return FindToolkitProgram(folder);
}

std::string ToolkitProgram() { return FindToolkitProgram().program; }

int HandOverToToolkit(const char* needs) {
    const ToolkitLookup found = FindToolkitProgram();
    const std::string& program = found.program;
    if (program.empty()) {
        std::fprintf(stderr, "cosmoria: %s needs %s, %s\n", needs, ToolkitName, found.why.c_str());
        return 2;
    }
    std::vector<char*> args = kept;
    static char name[] = "cosmoria";
    if (args.empty()) args.push_back(name);
    args.push_back(nullptr);
    std::fflush(nullptr);
    execv(program.c_str(), args.data());
    std::fprintf(stderr, "cosmoria: cannot start %s: %s\n", Printable(program).c_str(), std::strerror(errno));
    return 2;
}

int ShowMessageBoxByToolkit(const char* text, const char* caption, bool (*stop)()) {
    const std::string program = ToolkitProgram();
    pid_t child = -1;
    if (!program.empty()) {
        std::fflush(nullptr);
        child = fork();
        if (child == 0) {
            const char* args[] = {"cosmoria", MessageBoxCommand, caption, text, nullptr};
            execv(program.c_str(), const_cast<char* const*>(args));
            _exit(127);
        }
    }
    int status = -1;
    bool stopped = false;
    while (child > 0) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR)) break;
        if (!stopped && stop != nullptr && stop()) {
            stopped = true;
            kill(child, SIGTERM);
        }
        poll(nullptr, 0, WaitStepMs);
    }
    const bool shown = child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!shown && !stopped) std::fprintf(stderr, "cosmoria: %s\n", text);
    return IDOK;
}
