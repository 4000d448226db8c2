// Finding and starting the toolkit program (toolkit_calls.h).
//   ToolkitProgram: cosmoria-qt in this program's own folder (as the build tree has them), else
//     at COSMORIA_TOOLKIT_FROM_BIN relative to it (as they are installed); never looked up in
//     $PATH or the working folder, so that no other program of that name is run.
//   HandOverToToolkit: execv with the arguments kept; signals caught meanwhile go back to their
//     default action on exec, ignored ones (SIGPIPE) stay ignored.
//   ShowMessageBoxByToolkit: fork and exec "cosmoria-qt --message-box CAPTION TEXT", then wait,
//     asking stop() every WaitStepMs; a box that could not be shown (its program missing, or
//     no display for it) leaves its text on stderr.
#include "toolkit_calls.h"

#include "../win.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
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

bool Executable(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}
}  // namespace

void KeepProgramArguments(int argc, char** argv) { kept.assign(argv, argv + argc); }

std::string ToolkitProgram() {
    std::vector<char> self(4096);
    const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n <= 0) return {};
    std::string folder(self.data(), static_cast<size_t>(n));
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos) return {};
    folder.resize(slash);
    for (const std::string& candidate : {folder + "/" + ToolkitName, folder + "/" + COSMORIA_TOOLKIT_FROM_BIN})
        if (Executable(candidate)) return candidate;
    return {};
}

int HandOverToToolkit(const char* needs) {
    const std::string program = ToolkitProgram();
    if (program.empty()) {
        std::fprintf(stderr, "cosmoria: %s needs %s, which is not installed beside this program\n", needs, ToolkitName);
        return 2;
    }
    std::vector<char*> args = kept;
    static char name[] = "cosmoria";
    if (args.empty()) args.push_back(name);
    args.push_back(nullptr);
    std::fflush(nullptr);
    execv(program.c_str(), args.data());
    std::fprintf(stderr, "cosmoria: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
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
