// What loading Qt costs a process, beside the bare xcb client:
//   qt_idle linked   links Qt Widgets as the saver does, never starts it, sleeps
//   qt_idle timer    a QApplication with a 20 ms QTimer whose slot does nothing
// Ends with status 0 on SIGTERM or SIGINT.
#include <QApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {
void EndAtOnce(int) { _exit(0); }
}  // namespace

int main(int argc, char** argv) {
    struct sigaction action = {};
    action.sa_handler = EndAtOnce;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    if (argc == 2 && std::strcmp(argv[1], "linked") == 0) {
        // Keeps the libraries needed at load time, as a saver process that never starts Qt.
        volatile bool never = false;
        if (never) QApplication::beep();
        for (;;) pause();
    }
    if (argc != 2 || std::strcmp(argv[1], "timer") != 0) {
        std::fprintf(stderr, "usage: qt_idle linked|timer\n");
        return 2;
    }
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [] {});
    timer.start(20);
    return QApplication::exec();
}
