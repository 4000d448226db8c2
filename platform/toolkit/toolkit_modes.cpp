// What the toolkit program runs itself (host/toolkit_calls.h), beside the settings dialog
// (config_mode.cpp):
//   RenderInToolkitProgram: the headless render (platform/render/).
//   ToolkitFullScreen: the saver in a Qt window, by --display-system qt, on the platform Qt's own
//     rules pick (QT_QPA_PLATFORM: offscreen, vnc), under a DisplayGuard, its timers on Qt's loop. The saver window is made
//     (WM_CREATE; a refusal exits 1 after its message box), the window shown, the loop run until
//     the teardown ends it with 0. SIGTERM and SIGINT close the saver the same way; before the
//     loop can hear them they end the process at once with 0.
//   RunToolkitCommand: "--message-box CAPTION TEXT", the saver program's message box: one OK
//     button, no owner; exit 0 once it is answered, 2 (nothing shown) without a display, 0 on
//     SIGTERM or SIGINT (the box closed).
#include "../core/backend.h"
#include "../display/display.h"
#include "../host/saver_host.h"
#include "../host/toolkit_calls.h"
#include "../qtwindow/display_guard.h"
#include "../qtwindow/qt_backend.h"
#include "../qtwindow/qt_output.h"
#include "../render/render.h"
#include "toolkit_display.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
// Qt sees only the program name: the saver's own arguments are no Qt options.
int qtArgc = 1;
char programName[] = "cosmoria";
char* qtArgv[] = {programName, nullptr};
}  // namespace

int RenderInToolkitProgram(const RenderOptions& options) { return RunRender(options); }

int ToolkitFullScreen() {
    // The full-screen mode has answered signals and broken pipes already. The display is the
    // one the toolkit's own rules find, as for the dialog (toolkit_display.h).
    const DisplayFound found = FindToolkitDisplay();
    if (!found.ok) {
        std::fprintf(stderr, "cosmoria: no display for the Qt window: %s\n", found.problem.c_str());
        return 2;
    }
    DisplayGuard guard(found, "no display: the display went away while the saver was starting", "cannot start the saver");
    QApplication app(qtArgc, qtArgv);
    guard.Started();
    QApplication::setQuitOnLastWindowClosed(false);
    SetSaverMode(SaverMode::FullScreen);
    display::QtBackend backend;
    InstallBackend(&backend);
    struct Uninstall {
        ~Uninstall() { InstallBackend(nullptr); }
    } uninstall;

    HWND window = nullptr;
    bool signalled = false;
    display::TerminationWatch watch([&] {
        signalled = true;
        if (IsWindowObject(window) && window->created)
            HostBeginClose(window);
        else
            QCoreApplication::exit(0);  // also ends a creation message box's own loop
    });
    std::string error;
    std::unique_ptr<display::Output> output = display::PrepareQtFullScreen(error);
    if (output == nullptr) {
        EndIfDisplayGone();
        std::fprintf(stderr, "cosmoria: %s\n", error.c_str());
        return 2;
    }
    CreateFailure why = CreateFailure::None;
    window = HostCreateSaverWindow(output->ClientWidth(), output->ClientHeight(), &why);
    if (window == nullptr) {
        if (signalled) return 0;
        EndIfDisplayGone();
        TellCreationFailure(why, output->ClientWidth(), output->ClientHeight());
        return 1;
    }
    if (signalled || !output->Show(window, error)) {
        HostDestroySaverWindow(window);
        output->Close();
        return 0;
    }
    backend.SetOutput(output.get());
    const int code = QApplication::exec();
    if (IsWindowObject(window)) HostDestroySaverWindow(window);
    output->Close();
    backend.SetOutput(nullptr);
    return code;
}

bool RunToolkitCommand(int argc, char** argv, int& status) {
    if (argc != 4 || std::strcmp(argv[1], MessageBoxCommand) != 0) return false;
    display::EndOnTermination();
    std::signal(SIGPIPE, SIG_IGN);
    const DisplayFound found = FindToolkitDisplay();
    if (!found.ok) {
        status = 2;
        return true;
    }
    DisplayGuard guard(found, "the display went away while a message box was starting", "cannot show a message box");
    QApplication app(qtArgc, qtArgv);
    guard.Started();
    QMessageBox box(QMessageBox::NoIcon, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                    QMessageBox::Ok, nullptr);
    display::TerminationWatch watch([&box] { box.reject(); });
    box.exec();
    status = 0;
    return true;
}
