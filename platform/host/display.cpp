// The two screen modes: full screen and preview.
//   Before Qt starts, the display is checked (Qt aborts the process when it finds none): an X
//     display that answers, for the preview also the parent window's existence; else Wayland
//     for full screen. A missing display or window: one line on stderr, exit 2, no window.
//   Then: the native window is prepared (its client size is the saver window's), the saver
//     window created (WM_CREATE; a refusal exits 1 after its message box), the native window
//     shown, and the loop run until the teardown ends it with 0. SIGTERM and SIGINT close the
//     saver the same way. Nothing is printed on stdout.
#include "display.h"

#include "modes.h"
#include "saver_host.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>

#ifdef COSMORIA_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

enum class Where { X11, Qt };

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool WaylandAvailable() {
    std::string runtime = Env("XDG_RUNTIME_DIR");
    std::string socket = Env("WAYLAND_DISPLAY");
    if (socket.empty()) socket = "wayland-0";
    std::string path = socket[0] == '/' ? socket : runtime + "/" + socket;
    if (runtime.empty() && socket[0] != '/') return false;
    if (!QDir().exists(QString::fromLocal8Bit(path.c_str()))) return false;
    QDir plugins(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    return !plugins.entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty();
}

std::string Hex(uint64_t id) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(id));
    return text;
}

// Decides where the saver can be shown, without starting Qt.
bool CheckDisplay(bool preview, uint64_t windowId, Where& where, std::string& error) {
    std::string chosen = Env("QT_QPA_PLATFORM");
    bool x11Chosen = chosen.rfind("xcb", 0) == 0, waylandChosen = chosen.rfind("wayland", 0) == 0;
    if (!chosen.empty() && !x11Chosen && !waylandChosen) {
        // A platform picked by hand (offscreen, vnc): Qt's own window.
        if (preview) {
            error = "the preview needs an X11 display, not QT_QPA_PLATFORM=" + chosen;
            return false;
        }
        where = Where::Qt;
        return true;
    }
    std::string name = Env("DISPLAY");
    std::string x11Problem;
#ifdef COSMORIA_HAVE_XCB
    if (!name.empty() && !waylandChosen) {
        xcb_connection_t* c = xcb_connect(name.c_str(), nullptr);
        bool up = xcb_connection_has_error(c) == 0;
        if (up && preview) {
            auto id = static_cast<xcb_window_t>(windowId);
            xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
            if (g == nullptr) error = "there is no window " + Hex(windowId) + " on the display " + name;
            std::free(g);
        }
        xcb_disconnect(c);
        if (!error.empty()) return false;
        if (up) {
            // Qt might otherwise pick Wayland; we draw on X11 ourselves.
            if (chosen.empty()) qputenv("QT_QPA_PLATFORM", "xcb");
            where = Where::X11;
            return true;
        }
        x11Problem = "cannot open the X display " + name;
    } else {
        x11Problem = waylandChosen ? "QT_QPA_PLATFORM asks for Wayland" : "DISPLAY is not set";
    }
#else
    x11Problem = "this build has no X11 support";
#endif
    if (preview) {
        error = "the preview needs an X11 display: " + x11Problem;
        return false;
    }
    if (!x11Chosen && WaylandAvailable()) {
        where = Where::Qt;
        return true;
    }
    error = "no display: " + x11Problem +
            (x11Chosen ? "" : ", and no Wayland display that Qt can use (socket and platform plugin)");
    return false;
}

int RunSaver(bool preview, uint64_t windowId) {
    Where where = Where::X11;
    std::string error;
    if (!CheckDisplay(preview, windowId, where, error)) {
        std::fprintf(stderr, "cosmoria: %s\n", error.c_str());
        return 2;
    }
    // Qt sees only the program name: the saver's own arguments are no Qt options.
    static int qtArgc = 1;
    static char programName[] = "cosmoria";
    static char* qtArgv[] = {programName, nullptr};
    QApplication app(qtArgc, qtArgv);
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
        std::fprintf(stderr, "cosmoria: %s\n", error.c_str());
        return 2;
    }

    window = HostCreateSaverWindow(output->ClientWidth(), output->ClientHeight());
    if (window == nullptr) {
        if (signalled) return 0;
        std::fprintf(stderr, "cosmoria: the saver window could not be created\n");
        return 1;
    }
    if (signalled || !output->Show(window, error)) {
        // Asked to end, or the preview's parent went away, while the window was being made.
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
