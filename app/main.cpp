// Process entry of both programs, the saver program (cosmoria, no toolkit) and the toolkit
// program (cosmoria-qt): the program's module is registered with the host, then the command
// line picks exactly one mode. What needs Qt, the saver program hands over (host/toolkit_calls.h).
#include "platform/host/command_line.h"
#include "platform/host/toolkit_calls.h"
#include "platform/idle/idle.h"
#include "platform/modes/modes.h"
#include "platform/startup/autostart.h"
#include "platform/startup/xscreensaver_file.h"
#include "run_settings.h"
#include "saver/module.h"

#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>

#ifndef COSMORIA_VERSION
#define COSMORIA_VERSION "0"
#endif

namespace {

// Where the daemon looks: $HOME, else the account's home.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        const passwd* account = getpwuid(getuid());
        home = account != nullptr ? account->pw_dir : "";
    }
    return home;
}

}  // namespace

int main(int argc, char** argv) {
    RegisterSaverModule(CosmoriaModule());
    KeepProgramArguments(argc, argv);
    if (int status = 0; RunToolkitCommand(argc, argv, status)) return status;
    std::vector<std::string> args(argv + 1, argv + argc);
    CommandLine command = ParseCommandLine(args, std::getenv("XSCREENSAVER_WINDOW"));
    // Only the modes that draw carry settings (the parser refuses them elsewhere).
    UseSettingsForThisRun(command.settings, command.settingsDefaults);
    switch (command.mode) {
        case HostMode::Error:
            // The usage follows a fault of the line, not one of the environment.
            std::fprintf(stderr, "cosmoria: %s\n%s", command.error.c_str(),
                         command.lineAtFault ? UsageText().c_str() : "");
            return 2;
        case HostMode::Help:
            // The same forms as the manual page's synopsis (a test of the installed tree compares them).
            std::fputs(HelpText(COSMORIA_VERSION).c_str(), stdout);
            return 0;
        case HostMode::Version:
            std::printf("cosmoria %s\n", COSMORIA_VERSION);
            return 0;
        case HostMode::XscreensaverAdd:
        case HostMode::XscreensaverRemove: {
            XscreensaverCommandResult result =
                EditXscreensaverFile(command.mode == HostMode::XscreensaverAdd, HomeFolder());
            std::fprintf(result.status == 0 ? stdout : stderr, "%s\n", result.line.c_str());
            return result.status;
        }
        case HostMode::IdleWatch:
            return RunIdleWatch(command.idleSeconds);
        case HostMode::Autostart: {
            const AutostartResult result = RunAutostart(command.autostartSeconds);
            std::fprintf(result.status == 0 ? stdout : stderr, "%s\n", result.line.c_str());
            return result.status;
        }
        case HostMode::Password:
            std::fprintf(stderr, "cosmoria: Linux screen savers have no password of their own; "
                                 "your screen locker asks for your login password\n");
            return 1;
        case HostMode::Render:
            return RenderInToolkitProgram(command.render);
        case HostMode::FullScreen:
            return RunFullScreen(command.span, command.scale, command.displaySystem);
        case HostMode::Background:
            return RunBackground(command.span, command.scale, command.displaySystem);
        case HostMode::Preview:
            return RunPreview(command.windowId, command.windowText, command.scale, command.displaySystem);
        case HostMode::Config:
            // One world of settings with xscreensaver: the dialog shows and saves what its line runs.
            return ToolkitConfig(command.configOwned, [] {
                const std::string line = LinkSettingsToXscreensaver(HomeFolder());
                if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
            });
    }
    return 2;
}
