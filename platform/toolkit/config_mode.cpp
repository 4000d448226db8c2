// The configuration mode: the settings dialog, run as Win32's saver host runs it.
//   Before Qt starts, the display is checked (Qt aborts the process when it finds none): an X
//     display that answers, else a Wayland display, else a platform picked in QT_QPA_PLATFORM.
//     None: one line on stderr, exit 2. Qt runs under a DisplayGuard: should Qt still fail to
//     start, or the display go away at any time, that is one line and exit 2 as well.
//   SIGTERM and SIGINT close the dialog as Cancel does (an open message box first): nothing
//     is saved, exit 0. Before the dialog's loop can hear them they end the process at once.
//   Then what the caller does before the dialog opens (the settings of xscreensaver's line put
//     in front of the profile), the module's RegisterConfigDialogClasses (FALSE: one line, exit 1), and its modal
//     settings dialog (template 2003) with its ConfigDialogProc. Whatever the user chose, OK or
//     Cancel, the exit status is 0; a dialog that could not be shown exits 1.
//   Owned (/c): the dialog is kept above the window that had the focus (X11: the window in
//     _NET_ACTIVE_WINDOW, else the top-level window holding the input focus), centred on it.
//     When none can be found, or without /c, it is centred on the screen.
//   Message boxes (a save that failed) are shown modally above the dialog.
#include "../core/backend.h"
#include "../resources.h"
#include "../dialog/dialog.h"
#include "../display/display.h"
#include "../host/toolkit_calls.h"
#include "../qtwindow/display_guard.h"
#include "../qtwindow/qt_backend.h"
#include "toolkit_display.h"
#include "../dialog/icons.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QString>

#ifdef COSMORIA_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

#ifdef COSMORIA_HAVE_XCB
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return atom;
}

bool HasProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t atom) {
    if (atom == XCB_ATOM_NONE) return false;
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr);
    bool has = r != nullptr && r->type != XCB_ATOM_NONE;
    std::free(r);
    return has;
}

xcb_window_t ActiveWindow(xcb_connection_t* c, xcb_window_t root) {
    xcb_atom_t active = Atom(c, "_NET_ACTIVE_WINDOW");
    if (active == XCB_ATOM_NONE) return XCB_WINDOW_NONE;
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, active, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t w = XCB_WINDOW_NONE;
    if (r != nullptr && r->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(r) >= 4)
        w = *static_cast<xcb_window_t*>(xcb_get_property_value(r));
    std::free(r);
    return w;
}

// From the window holding the input focus up to its top-level window: the first one with
// WM_STATE (a window manager's client), else the child of the root.
xcb_window_t FocusedTopLevel(xcb_connection_t* c, xcb_window_t root) {
    xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    xcb_window_t w = f ? f->focus : xcb_window_t{XCB_WINDOW_NONE};
    std::free(f);
    if (w == XCB_WINDOW_NONE || w == XCB_INPUT_FOCUS_POINTER_ROOT || w == root) return XCB_WINDOW_NONE;
    const xcb_atom_t wmState = Atom(c, "WM_STATE");
    for (int depth = 0; depth < 64; ++depth) {
        if (HasProperty(c, w, wmState)) return w;
        xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (t == nullptr) return XCB_WINDOW_NONE;
        xcb_window_t parent = t->parent;
        std::free(t);
        if (parent == root || parent == XCB_WINDOW_NONE) return w;
        w = parent;
    }
    return XCB_WINDOW_NONE;
}

// The focused window as an owner for the dialog, or null when there is none to be found.
HWND FindOwner() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return nullptr;
    xcb_connection_t* c = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (screen == nullptr) return nullptr;
    const xcb_window_t root = screen->root;
    xcb_window_t w = ActiveWindow(c, root);
    if (w == XCB_WINDOW_NONE || w == root) w = FocusedTopLevel(c, root);
    if (w == XCB_WINDOW_NONE) return nullptr;
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool viewable = a != nullptr && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    if (!viewable) return nullptr;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    if (g == nullptr) return nullptr;
    const int width = g->width, height = g->height;
    std::free(g);
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr);
    if (t == nullptr) return nullptr;
    const int x = t->dst_x, y = t->dst_y;
    std::free(t);
    return CreateForeignOwner(w, x, y, width, height);
}
#else
HWND FindOwner() { return nullptr; }
#endif

// The dialog has no timers and never closes a saver; it only needs message boxes shown.
class ConfigBackend final : public HostBackend {
public:
    void TimerSet(HWND, UINT_PTR, UINT) override {}
    void TimerKilled(HWND, UINT_PTR) override {}
    int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT) override {
        QMessageBox box(QMessageBox::NoIcon, QString::fromLocal8Bit(caption ? caption : ""),
                        QString::fromLocal8Bit(text ? text : ""), QMessageBox::Ok, DialogWidget(owner));
        boxes_.push_back(&box);
        box.exec();
        boxes_.pop_back();
        return IDOK;
    }
    void CloseRequested(HWND) override {}

    // As the user would: the open boxes answered, then Cancel, once the boxes' loops are done.
    void Cancel() {
        for (QMessageBox* box : boxes_) box->reject();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] {
                // The Cancel button's click: its id, notification code 0 (BN_CLICKED).
                if (HWND dialog = CurrentDialog())
                    SendMessageA(dialog, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
            },
            Qt::QueuedConnection);
    }

private:
    std::vector<QMessageBox*> boxes_;
};

}  // namespace

int ToolkitConfig(bool owned, const std::function<void()>& opening) {
    display::EndOnTermination();
    // A server that dies under the display check's writes is told in one line, not by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    const DisplayFound found = FindToolkitDisplay();
    if (!found.ok) {
        std::fprintf(stderr, "cosmoria: no display for the settings dialog: %s\n", found.problem.c_str());
        return 2;
    }
    DisplayGuard guard(found,
                       "no display for the settings dialog: the X display " + found.x11Name +
                           " went away while it was starting",
                       "cannot show the settings dialog");
    // Qt sees only the program name: the saver's own arguments are no Qt options.
    static int qtArgc = 1;
    static char programName[] = "cosmoria";
    static char* qtArgv[] = {programName, nullptr};
    QApplication app(qtArgc, qtArgv);
    guard.Started();
    QApplication::setWindowIcon(ProgramIcon());

    if (opening) opening();
    const SaverModule& module = CurrentModule();
    if (module.registerConfigDialogClasses == nullptr || !module.registerConfigDialogClasses(hMainInstance)) {
        std::fprintf(stderr, "cosmoria: the settings dialog could not be prepared\n");
        return 1;
    }
    ConfigBackend backend;
    InstallBackend(&backend);
    InstallQtDialogManager();
    struct Uninstall {
        ~Uninstall() {
            InstallDialogBackend(nullptr);
            InstallBackend(nullptr);
        }
    } uninstall;
    display::TerminationWatch watch([&backend] { backend.Cancel(); });

    HWND owner = nullptr;
    if (owned && QGuiApplication::platformName() == QLatin1String("xcb")) owner = FindOwner();
    const INT_PTR result =
        DialogBoxParamA(hMainInstance, MAKEINTRESOURCEA(module.configDialog), owner, module.configDialogProc, 0);
    DestroyForeignOwner(owner);
    if (result == -1) {
        EndIfDisplayGone();
        std::fprintf(stderr, "cosmoria: the settings dialog could not be shown\n");
        return 1;
    }
    return 0;
}
