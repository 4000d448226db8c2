// Process entry: the program's module is registered with the host, then the command line picks
// exactly one mode.
#include "platform/host/command_line.h"
#include "platform/qt/modes.h"
#include "saver/module.h"

#include <cstdio>
#include <cstdlib>

#ifndef COSMORIA_VERSION
#define COSMORIA_VERSION "0"
#endif

int main(int argc, char** argv) {
    RegisterSaverModule(CosmoriaModule());
    std::vector<std::string> args(argv + 1, argv + argc);
    CommandLine command = ParseCommandLine(args, std::getenv("XSCREENSAVER_WINDOW"));
    switch (command.mode) {
        case HostMode::Error:
            std::fprintf(stderr, "cosmoria: %s\n%s", command.error.c_str(), UsageText().c_str());
            return 2;
        case HostMode::Help:
            std::printf("Cosmoria %s: galaxies collide on your screen while it is idle.\n%s", COSMORIA_VERSION,
                        UsageText().c_str());
            // The same forms as the manual page's synopsis (a test of the installed tree compares them).
            std::printf(
                "\n"
                "  (no arguments)   the settings dialog\n"
                "  /c [ID]          the settings dialog, above the focused window\n"
                "  /s               the saver on the whole screen, until a key, a click or a mouse move\n"
                "  /p ID, /l ID     the saver inside X11 window ID (decimal, or hexadecimal after 0x)\n"
                "  /a               exits with status 1: the screen locker asks for the password\n"
                "  -root            inside $XSCREENSAVER_WINDOW when it is set, else on the whole screen\n"
                "  -window-id ID    the saver inside X11 window ID\n"
                "  --render FILE.png  a picture without a display: T ticks (default 400) on a WxH\n"
                "                   window (default 640x480), seeded with N (default: the clock)\n"
                "  --help, -h       this text\n"
                "  --version        the version\n"
                "Mode letters follow '/' or '-', in either case.\n"
                "Settings: ${XDG_CONFIG_HOME:-$HOME/.config}/cosmoria/control.ini, section\n"
                "[Screen Saver.Cosmoria]; see the manual page cosmoria(1).\n");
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
