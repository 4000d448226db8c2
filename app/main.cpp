// Process entry: the program's module is registered with the host, then the command line picks
// exactly one mode.
#include "platform/host/command_line.h"
#include "platform/modes/modes.h"
#include "platform/render/render.h"
#include "run_settings.h"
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
    // Only the modes that draw carry settings (the parser refuses them elsewhere).
    UseSettingsForThisRun(command.settings, command.settingsDefaults);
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
                "  /s               the saver on the whole screen, until a key, a click or a mouse move:\n"
                "                   a scene of its own on each monitor\n"
                "  /p ID, /l ID     the saver inside X11 window ID (decimal, or hexadecimal after 0x)\n"
                "  /a               exits with status 1: the screen locker asks for the password\n"
                "  --root           for saver daemons: inside $XSCREENSAVER_WINDOW when it is set;\n"
                "                   else the desktop background: on the root window, no input taken,\n"
                "                   until SIGTERM\n"
                "  --span           with /s or --root: one scene over all monitors\n"
                "  --window-id ID   the saver inside X11 window ID (wins over $XSCREENSAVER_WINDOW)\n"
                "  --render FILE.png  a picture without a display: T ticks (default 400) on a WxH\n"
                "                   window (W and H from 1 to 16384, default 640x480), seeded with N\n"
                "                   (default: the clock); 4 bytes a pixel (16384x16384: 1 GiB).\n"
                "                   FILE - is the standard output\n"
                "  --render FILE.gif  an animated GIF of the same run: a frame at tick F (default 0)\n"
                "                   and every K ticks after it (default 1) up to tick T, each shown\n"
                "                   for its ticks' time; 8 bytes a pixel (16384x16384: 2 GiB)\n"
                "  --format png|gif the kind of file, whatever its name (a GIF for names ending in .gif)\n"
                "  --help, -h       this text\n"
                "  --version        the version\n"
                "Settings for this run, in place of the saved ones (the saver and --render only;\n"
                "nothing is saved):\n"
                "  --speed N        the tick period in milliseconds, 0 (fastest) to 99 (slowest)\n"
                "  --galaxies N     N galaxies, 1 to 8; --galaxies random: 2 to 8 drawn at random\n"
                "  --wrap, --no-wrap     stars leaving the screen show on its opposite edge, or not\n"
                "  --trails, --no-trails stars leave trails, or move cleanly\n"
                "  --clear, --no-clear   the window is painted black first, or left as it is\n"
                "  --defaults       the settings not given here take their defaults, not the saved\n"
                "                   ones (xscreensaver's settings panel gives it)\n"
                "Taken from saver daemons and ignored: --fps, --no-fps, --install, --noinstall,\n"
                "--mono, --visual NAME.\n"
                "Mode letters follow '/' or '-', in either case; long options take one dash or two,\n"
                "in any order.\n"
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
            return RunFullScreen(command.span);
        case HostMode::Background:
            return RunBackground(command.span);
        case HostMode::Preview:
            return RunPreview(argc, argv, command.windowId);
        case HostMode::Config:
            return RunConfig(argc, argv, command.configOwned);
    }
    return 2;
}
