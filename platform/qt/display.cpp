// The two screen modes: full screen and preview.
//   Before Qt starts, the display is checked (Qt aborts the process when it finds none): an X
//     display that answers, for the preview also the parent window's existence; else Wayland
//     for full screen. A missing display or window: one line on stderr, exit 2, no window.
//   Qt runs under a DisplayGuard: a display that goes away or resets, while Qt starts or
//     later, is one line on stderr and exit 2, never an abort or a crash.
//   Then: the native window is prepared (its client size is the saver window's), the saver
//     window created (WM_CREATE; a refusal exits 1 after its message box), the native window
//     shown, and the loop run until the teardown ends it with 0. SIGTERM and SIGINT close the
//     saver the same way; before the loop can hear them they end the process at once with 0.
//     Nothing is printed on stdout.
#include "display.h"
#include "display_check.h"
#include "display_guard.h"

#include "modes.h"
#include "../host/saver_host.h"

#include <QApplication>

#ifdef COSMORIA_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

enum class Where { X11, Qt };

int RunSaver(bool preview, uint64_t windowId) {
    display::EndOnTermination();
    const DisplayFound found = FindDisplay(preview ? windowId : 0);
    if (!found.ok) {
        std::fprintf(stderr, "cosmoria: %s%s\n", found.none && !preview ? "no display: " : "", found.problem.c_str());
        return 2;
    }
    DisplayGuard guard(found,
                       std::string(preview ? "" : "no display: ") + "the X display " + found.x11Name +
                           " went away while the " + (preview ? "preview" : "saver") + " was starting",
                       preview ? "cannot start the preview" : "cannot start the saver");
    Where where = found.place == DisplayPlace::X11 ? Where::X11 : Where::Qt;
    std::string error;
    // Qt sees only the program name: the saver's own arguments are no Qt options.
    static int qtArgc = 1;
    static char programName[] = "cosmoria";
    static char* qtArgv[] = {programName, nullptr};
    QApplication app(qtArgc, qtArgv);
    guard.Started();
    QApplication::setQuitOnLastWindowClosed(false);
    if (where == Where::X11 && QGuiApplication::platformName() != QLatin1String("xcb")) {
        if (preview) {
            std::fprintf(stderr, "cosmoria: the preview needs an X11 display\n");
            return 2;
        }
        where = Where::Qt;
    }

    SetSaverMode(preview ? SaverMode::Preview : SaverMode::FullScreen);
    display::DisplayBackend backend;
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

    std::unique_ptr<display::Output> output;
#ifdef COSMORIA_HAVE_XCB
    if (where == Where::X11)
        output = preview ? display::PrepareX11Preview(static_cast<uint32_t>(windowId), error)
                         : display::PrepareX11FullScreen(error);
#endif
    if (where == Where::Qt) output = display::PrepareQtFullScreen(error);
    if (output == nullptr) {
        EndIfDisplayGone();
        std::fprintf(stderr, "cosmoria: %s\n", error.c_str());
        return 2;
    }

    window = HostCreateSaverWindow(output->ClientWidth(), output->ClientHeight());
    if (window == nullptr) {
        if (signalled) return 0;
        EndIfDisplayGone();
        std::fprintf(stderr, "cosmoria: the saver window could not be created\n");
        return 1;
    }
    if (signalled || !output->Show(window, error)) {
        // Asked to end, or the preview's parent went away, while the window was being made;
        // unless the parent went with the whole display.
        if (!signalled) EndIfDisplayGone();
        HostDestroySaverWindow(window);
        output->Close();
        return 0;
    }
    backend.SetOutput(output.get());
    int code = QApplication::exec();
    if (IsWindowObject(window)) HostDestroySaverWindow(window);
    output->Close();
    backend.SetOutput(nullptr);
    return code;
}

}  // namespace

int RunFullScreen(int, char**) { return RunSaver(false, 0); }

int RunPreview(int, char**, uint64_t windowId) { return RunSaver(true, windowId); }
