// The guard of Qt on a display that may go away (display_guard.h).
#include "display_guard.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QString>

#ifdef COSMORIA_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// What the handlers read; written before they are installed, or atomically.
std::atomic<int> witnessFd{-1};  // a socket to the server: hung up once the server is gone
std::atomic<bool> started{false};
std::atomic<bool> ending{false};
std::string lostWhileStartingLine, lostLine, cannotStartText;
std::shared_ptr<xcb_connection_t> checkConnection;
QtMessageHandler previousHandler = nullptr;

struct HeldMessage {
    QtMsgType type;
    std::string file, function, category;
    int line;
    QString text;
};
std::mutex heldLock;
std::vector<HeldMessage> held;

constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previousActions[std::size(CrashSignals)];
void (*previousPipeAction)(int) = SIG_DFL;

// A hang-up on the witness, not data: the server may have sent events before it went. A
// dying server closes its connections one by one, so Qt may see its own end before the
// witness does: after a fatal message or a crash, the witness is given a moment.
constexpr int HangUpWaitMs = 250;
bool DisplayGone(int waitMs = 0) {
    const int fd = witnessFd.load();
    if (fd < 0) return false;
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, waitMs) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// Async-signal-safe: the first caller writes its line and ends the process; any other thread
// that gets here meanwhile waits for that.
[[noreturn]] void End(const std::string& line) {
    if (ending.exchange(true))
        for (;;) pause();
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t n = write(STDERR_FILENO, p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
    }
    _exit(2);
}

[[noreturn]] void EndLost() { End(started.load() ? lostLine : lostWhileStartingLine); }

void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // A session without a runtime folder (started with startx, no login manager) is no fault of
    // ours, and Qt goes on with a folder of its own: a daemon's log need not hear of it at every
    // start.
    if (type == QtWarningMsg && text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
    // The xcb plugin's own word that its connection broke (its Xlib I/O error handler, or its
    // event reader) comes before Xlib prints and exits, and may come before our witness has
    // seen the hang-up: it is the display lost, whatever the witness says yet.
    if (text.startsWith(QLatin1String("The X11 connection broke"))) EndLost();
    if (DisplayGone(type == QtFatalMsg ? HangUpWaitMs : 0)) EndLost();
    if (type == QtFatalMsg) {
        const QByteArray first = text.section(QLatin1Char('\n'), 0, 0).toLocal8Bit();
        End("cosmoria: " + (started.load() ? std::string("stopped by the toolkit") : cannotStartText) + ": " +
            first.constData() + "\n");
    }
    if (!started.load()) {
        std::lock_guard<std::mutex> lock(heldLock);
        if (!started.load()) {
            held.push_back({type, context.file ? context.file : "", context.function ? context.function : "",
                            context.category ? context.category : "", context.line, text});
            return;
        }
    }
    previousHandler(type, context, text);
}

// A fault of our own, or an abort() of ours, may be how a lost server shows: then the lost
// display is told. A signal another process sent (a watchdog's SIGABRT, a user asking for a
// core) says nothing of the display and takes its default action at once. SA_RESETHAND has put
// the default back; raised again, the signal takes it (a returning handler would let a signal
// that was only sent, not caused, be swallowed).
void OnCrash(int signal, siginfo_t* info, void*) {
    const bool sentFromOutside = info != nullptr && info->si_code <= 0 && info->si_pid != getpid();
    if (!sentFromOutside && DisplayGone(HangUpWaitMs)) EndLost();
    raise(signal);
}

// Xlib's own handler prints and calls exit(1); Qt puts in its own once connected, which
// reports through a message first.
int OnXlibIOError(void*) { EndLost(); }

using XlibIOErrorHandler = int (*)(void*);
void SetXlibIOErrorHandler(XlibIOErrorHandler handler) {
    // Not linked: the library comes with Qt's xcb plugin, and only X11 needs the handler.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr) return;
    using Set = XlibIOErrorHandler (*)(XlibIOErrorHandler);
    if (auto set = reinterpret_cast<Set>(dlsym(x11, "XSetIOErrorHandler"))) set(handler);
}

// The watcher: Qt hears of a lost server only when its main thread is back in the event loop.
// One stuck elsewhere (a blocking D-Bus call of Qt's accessibility bridge, to a bus launched
// on the display that just went) would wait for ever; so once the witness has hung up and a
// moment later still nothing has ended the process, the watcher ends it.
constexpr int WatcherGraceMs = 1000;
int wakeFd = -1;  // an eventfd: the witness changed, or the watcher is to stop
std::atomic<bool> stopping{false};
std::thread watcher;

void Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wakeFd, &one, sizeof one);
}

void SetWitness(int fd) {
    witnessFd.store(fd);
    if (wakeFd >= 0) Wake();
}

// True when woken (the caller looks again), false after waitMs without a wake.
bool WaitForWake(int waitMs) {
    pollfd p{wakeFd, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return false;
    uint64_t count;
    [[maybe_unused]] ssize_t n = read(wakeFd, &count, sizeof count);
    return true;
}

void Watch() {
    while (!stopping.load()) {
        const int fd = witnessFd.load();
        pollfd p[2] = {{wakeFd, POLLIN, 0}, {fd, POLLRDHUP, 0}};
        if (poll(p, fd >= 0 ? 2 : 1, -1) < 0) continue;  // a signal came in
        if (p[0].revents & POLLIN) {
            WaitForWake(0);
        } else if (p[1].revents & (POLLRDHUP | POLLHUP | POLLERR)) {
            if (!WaitForWake(WatcherGraceMs) && !stopping.load() && DisplayGone()) EndLost();
        } else if (p[1].revents & POLLNVAL) {
            WaitForWake(-1);  // closed under us: only a new witness or the stop helps
        }
    }
}

// Qt closes its connection after its post routines have run: the witness goes first.
void ForgetWitness() { SetWitness(-1); }

}  // namespace

DisplayGuard::DisplayGuard(const DisplayFound& found, const std::string& lostWhileStarting,
                           const std::string& cannotStart) {
    lostWhileStartingLine = "cosmoria: " + lostWhileStarting + "\n";
    lostLine = "cosmoria: lost the connection to the X display " + found.x11Name + "\n";
    cannotStartText = cannotStart;
    started.store(false);
    checkConnection = found.connection;
#ifdef COSMORIA_HAVE_XCB
    if (checkConnection) {
        SetWitness(xcb_get_file_descriptor(checkConnection.get()));
        SetXlibIOErrorHandler(OnXlibIOError);
    }
#endif
    previousHandler = qInstallMessageHandler(OnMessage);
    // A write to a server that is gone fails (and the connection with it) instead of killing us.
    previousPipeAction = std::signal(SIGPIPE, SIG_IGN);
    struct sigaction action = {};
    action.sa_sigaction = OnCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_SIGINFO;
    for (size_t i = 0; i < std::size(CrashSignals); ++i) sigaction(CrashSignals[i], &action, &previousActions[i]);
    stopping.store(false);
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd >= 0) watcher = std::thread(Watch);
}

DisplayGuard::~DisplayGuard() {
    if (watcher.joinable()) {
        stopping.store(true);
        Wake();
        watcher.join();
    }
    if (wakeFd >= 0) close(wakeFd);
    wakeFd = -1;
    for (size_t i = 0; i < std::size(CrashSignals); ++i) sigaction(CrashSignals[i], &previousActions[i], nullptr);
    std::signal(SIGPIPE, previousPipeAction);
    qInstallMessageHandler(previousHandler);
    witnessFd.store(-1);
    checkConnection.reset();
    std::lock_guard<std::mutex> lock(heldLock);
    held.clear();
}

void DisplayGuard::Started() {
#ifdef COSMORIA_HAVE_XCB
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (xcb_connection_t* c = x11 ? x11->connection() : nullptr) {
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        if (xcb_connection_has_error(c) != 0) EndLost();
        SetWitness(xcb_get_file_descriptor(c));
        qAddPostRoutine(ForgetWitness);
    } else {
        SetWitness(-1);
    }
#endif
    // Qt has a connection of its own now: the server keeps a client when this one closes.
    checkConnection.reset();
    std::vector<HeldMessage> out;
    {
        std::lock_guard<std::mutex> lock(heldLock);
        out.swap(held);
        started.store(true);
    }
    for (const HeldMessage& m : out) {
        QMessageLogContext context(m.file.c_str(), m.line, m.function.c_str(), m.category.c_str());
        previousHandler(m.type, context, m.text);
    }
}

void EndIfDisplayGone() {
    if (DisplayGone()) EndLost();
}

bool QtWaylandPluginPresent() {
    QDir plugins(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    return !plugins.entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty();
}
