// Process entry: the command line picks exactly one mode.
#include "command_line.h"
#include "modes.h"

#include <cstdio>
#include <cstdlib>

#ifndef COSMORIA_VERSION
// Fallback for a build that passes no version, so Help and Version still have one to print.
#define COSMORIA_VERSION "0"
#endif

// The result is the exit status: 0 for help and version, 1 for the password mode, 2 for a rejected
// command line; the Run functions supply their own.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // getenv gives null when the variable is unset, which the parser accepts; when set, it turns
    // --root from Background into Preview.
    CommandLine command = ParseCommandLine(args, std::getenv("XSCREENSAVER_WINDOW"));
    switch (command.mode) {
        case HostMode::Error:
            // Error and usage both go to stderr, leaving stdout empty; requested help goes to
            // stdout.
            std::fprintf(stderr, "cosmoria: %s\n%s", command.error.c_str(), UsageText().c_str());
            return 2;
        case HostMode::Help:
            std::printf("Cosmoria %s: galaxies collide on your screen while it is idle.\n%s", COSMORIA_VERSION,
                        UsageText().c_str());
            return 0;
        case HostMode::Version:
            std::printf("cosmoria %s\n", COSMORIA_VERSION);
            return 0;
        case HostMode::Password:
            std::fprintf(stderr, "cosmoria: Linux screen savers have no password of their own; "
                                 "your screen locker asks for your login password\n");
            return 1;
        case HostMode::Render:
            return RunRender(command.render);
        case HostMode::FullScreen:
            return RunFullScreen(argc, argv);
        case HostMode::Preview:
            return RunPreview(argc, argv, command.windowId);
        case HostMode::Config:
            return RunConfig(argc, argv, command.configOwned);
    }
    return 2;
}
