// Headless render: the saver on an offscreen window of the given client size, its pixels
// written as an 8-bit RGB PNG after the given number of timer messages.
//   The destination is opened before any work: a regular file, or a name not yet taken, is
//     written through a temporary file and renamed over, so a failed write leaves nothing
//     behind; anything else that exists (a device, a FIFO) is written into as it is and never
//     replaced; "-" is the standard output, which is refused when it is a terminal.
//   A surface too large for the memory there is: one line, exit 2, nothing written. The PNG
//     is encoded from the surface's own words, so the picture is never held twice.
//   Every failure to write is one line and exit 2; nothing is printed on stdout but the PNG.
#include "../backend.h"
#include "../host/saver_host.h"
#include "../offscreen.h"
#include "modes.h"

#include <QFile>
#include <QIODevice>
#include <QImage>
#include <QSaveFile>
#include <QString>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where the PNG goes: a file replaced whole, or a stream written in place.
struct Destination {
    std::string name;  // as messages name it
    std::unique_ptr<QSaveFile> replaced;
    std::unique_ptr<QFile> stream;

    QIODevice* Device() const { return replaced ? static_cast<QIODevice*>(replaced.get()) : stream.get(); }
    std::string Error() const { return Device()->errorString().toLocal8Bit().constData(); }
};

bool OpenStream(Destination& d, int fd, QFileDevice::FileHandleFlags flags, std::string& error) {
    d.stream = std::make_unique<QFile>();
    // Unbuffered: a write error (a full device, a closed pipe) is seen by the write that met it.
    if (d.stream->open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, flags)) return true;
    error = "cannot write " + d.name + ": " + d.Error();
    return false;
}

bool Open(const std::string& path, Destination& d, std::string& error) {
    if (path == "-") {
        d.name = "the standard output";
        if (isatty(STDOUT_FILENO)) {
            error = "will not write a PNG to a terminal: redirect the standard output";
            return false;
        }
        return OpenStream(d, STDOUT_FILENO, QFileDevice::DontCloseHandle, error);
    }
    d.name = path;
    struct stat st;
    // A name stat cannot see (new, or in a folder that is not there) goes the same way as a
    // regular file: the temporary file's creation says what is wrong.
    if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) {
        d.replaced = std::make_unique<QSaveFile>(QString::fromLocal8Bit(path.c_str()));
        if (d.replaced->open(QIODevice::WriteOnly)) return true;
        error = "cannot write " + path + ": " + d.Error();
        return false;
    }
    if (S_ISSOCK(st.st_mode)) {
        error = "cannot write " + path + ": it is a socket";
        return false;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return OpenStream(d, fd, QFileDevice::AutoCloseHandle, error);
}

// Between the PNG writer and the destination: after the first failed write it takes the rest
// without writing, so the writer (whose library prints its own error) finishes quietly and the
// one line about the failure is ours.
class Sink final : public QIODevice {
public:
    explicit Sink(QIODevice* target) : target_(target) { open(QIODevice::WriteOnly); }
    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }

protected:
    qint64 writeData(const char* data, qint64 size) override {
        if (!Failed() && target_->write(data, size) != size) {
            error_ = target_->errorString().toLocal8Bit().constData();
            if (error_.empty()) error_ = "the write failed";
        }
        return size;
    }
    qint64 readData(char*, qint64) override { return -1; }

private:
    QIODevice* target_;
    std::string error_;
};

}  // namespace

int RunRender(const RenderOptions& options) {
    // A reader that went away is a failed write, told in one line, not a death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    Destination out;
    std::string error;
    if (!Open(options.path, out, error)) {
        std::fprintf(stderr, "cosmoria: %s\n", error.c_str());
        return 2;
    }
    if (options.seedGiven) PinCalendarTime(options.seed);
    SetSaverMode(SaverMode::Offscreen);

    CreateFailure why = CreateFailure::None;
    HWND window = HostCreateSaverWindow(options.width, options.height, &why);
    if (window == nullptr) {
        if (out.replaced) out.replaced->cancelWriting();
        if (why == CreateFailure::NoMemory) {
            std::fprintf(stderr, "cosmoria: not enough memory for a picture of %dx%d pixels (%llu MiB)\n", options.width,
                         options.height,
                         static_cast<unsigned long long>(4ull * options.width * options.height >> 20));
            return 2;
        }
        for (const auto& box : OffscreenMessageBoxes())
            std::fprintf(stderr, "cosmoria: %s\n", box.text.c_str());
        std::fprintf(stderr, "cosmoria: the saver window could not be created\n");
        return 1;
    }
    // Ticks come from the animation timer; without one (SetTimer refused) nothing moves.
    bool timer = !window->timers.empty();
    for (uint32_t t = 0; timer && t < options.ticks; ++t)
        HostSendMessage(window, WM_TIMER, window->timers.front().id, 0);

    // The surface's 0x00RRGGBB words are what Qt's 32-bit RGB image holds; its PNG writer
    // drops the unused byte and writes 8-bit RGB.
    Surface& s = window->surface;
    s.Flush();
    const QImage image(reinterpret_cast<const uchar*>(s.pixels.data()), s.width, s.height,
                       static_cast<qsizetype>(s.width) * 4, QImage::Format_RGB32);
    Sink sink(out.Device());
    const bool encoded = image.save(&sink, "PNG");
    HostDestroySaverWindow(window);
    std::string reason = sink.Failed() ? sink.Error() : !encoded ? "the PNG could not be made" : "";
    if (reason.empty() && out.replaced && !out.replaced->commit()) reason = out.Error();
    if (!reason.empty()) {
        if (out.replaced) out.replaced->cancelWriting();
        std::fprintf(stderr, "cosmoria: cannot write %s: %s\n", out.name.c_str(), reason.c_str());
        return 2;
    }
    return 0;
}
