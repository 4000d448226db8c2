// Draws the settings dialog as it opens on an empty profile into a PNG file (docs/dialog.png is
// made this way by scripts/dialog-picture). Runs on any Qt platform; offscreen needs no screen.
#include "platform/dialog/dialog.h"
#include "platform/win.h"

#include <QApplication>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dialog_picture FILE.png\n");
        return 2;
    }
    // An empty profile of its own, so the picture shows the defaults whoever runs it.
    QTemporaryDir config;
    if (!config.isValid() || !qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit())) {
        std::fprintf(stderr, "dialog_picture: no temporary folder for the profile\n");
        return 1;
    }
    QApplication app(argc, argv);
    bool saved = false;
    // Drawn once the window is active (so the focus shows where it starts), or after a second.
    int polls = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        HWND dialog = CurrentDialog();
        QWidget* window = DialogWidget(dialog);
        if (window == nullptr || (!window->isActiveWindow() && ++polls < 50)) return;
        poll.stop();
        saved = window->grab().save(QString::fromLocal8Bit(argv[1]), "PNG");
        EndDialog(dialog, 0);
    });
    poll.start(20);
    const INT_PTR result = DialogBoxParamA(hMainInstance, MAKEINTRESOURCEA(2003), nullptr, ConfigDialogProc, 0);
    if (result == -1 || !saved) {
        std::fprintf(stderr, "dialog_picture: could not draw the dialog into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
