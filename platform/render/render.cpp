// Headless render: the saver on an offscreen window of the given client size, its pixels
// written as an 8-bit RGB PNG after the given number of timer messages, or as an animated GIF
// of the ticks from --from to --ticks, one frame each --every ticks (capture.cpp).
//   A frame is shown for its ticks' true time, --every times the timer's period (which is never
//     below 10 ms).
//   On a terminal, a render that takes longer than about a second shows one progress line on
//     standard error, rewritten in place and cleared at the end; elsewhere nothing.
//   The destination is opened before any work: a regular file, or a name not yet taken, is
//     written through a temporary file and renamed over, so a failed write leaves nothing
//     behind; anything else that exists (a device, a FIFO) is written into as it is and never
//     replaced; "-" is the standard output. A terminal, named or as "-", is refused; a FIFO
//     without a reader is waited for, and on a terminal a line says so.
//   A surface too large for the memory there is: one line, exit 2, nothing written. The PNG
//     is encoded from the surface's own words, so the picture is never held twice.
//   Every failure to write is one line and exit 2; nothing is printed on stdout but the PNG.
#include "../backend.h"
#include "../host/command_line.h"
#include "../host/saver_host.h"
#include "../offscreen.h"
#include "capture.h"
#include "capture_frames.h"
#include "render.h"

#include <QFile>
#include <QIODevice>
#include <QImage>
#include <QSaveFile>
#include <QString>

#include <cerrno>
#include <chrono>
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

// A file that is not replaced, opened for writing as it is. Opening a FIFO waits for a reader:
// on a terminal a line says so while it waits, cleared once one comes.
int OpenInPlace(const std::string& path, const std::string& name, bool fifo) {
    constexpr int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
    if (!fifo) return open(path.c_str(), flags);
    int fd = open(path.c_str(), flags | O_NONBLOCK);
    if (fd >= 0) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
    if (errno != ENXIO) return -1;
    const bool told = isatty(STDERR_FILENO) == 1;
    if (told) {
        std::fprintf(stderr, "\rcosmoria: %s is a named pipe: waiting for a reader\033[K", name.c_str());
        std::fflush(stderr);
    }
    do fd = open(path.c_str(), flags);
    while (fd < 0 && errno == EINTR);
    const int openError = errno;
    if (told) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
    }
    errno = openError;
    return fd;
}

bool Open(const std::string& path, Destination& d, std::string& error) {
    if (path == "-") {
        d.name = "the standard output";
        if (isatty(STDOUT_FILENO)) {
            error = "will not write a picture to a terminal: redirect the standard output";
            return false;
        }
        return OpenStream(d, STDOUT_FILENO, QFileDevice::DontCloseHandle, error);
    }
    d.name = Printable(path);
    struct stat st;
    // A name stat cannot see (new, or in a folder that is not there) goes the same way as a
    // regular file: the temporary file's creation says what is wrong.
    if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) {
        d.replaced = std::make_unique<QSaveFile>(QString::fromLocal8Bit(path.c_str()));
        if (d.replaced->open(QIODevice::WriteOnly)) return true;
        error = "cannot write " + d.name + ": " + d.Error();
        return false;
    }
    if (S_ISSOCK(st.st_mode)) {
        error = "cannot write " + d.name + ": it is a socket";
        return false;
    }
    const int fd = OpenInPlace(path, d.name, S_ISFIFO(st.st_mode));
    if (fd < 0) {
        error = "cannot write " + d.name + ": " + std::strerror(errno);
        return false;
    }
    // A terminal by its name is refused as "-" on one is.
    if (isatty(fd)) {
        close(fd);
        error = "will not write a picture to a terminal: " + d.name + " is one";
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

// The progress line, on a terminal only, from about a second on, rewritten a few times a second.
class Progress {
public:
    Progress(uint64_t total, bool gif) : total_(total), gif_(gif), shown_(isatty(STDERR_FILENO) == 1) {}
    void Tick(uint64_t done, uint64_t frames) {
        if (!shown_) return;
        // A clock read costs tens of nanoseconds, a tick at least microseconds.
        const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
        if (elapsed < 1.0 || elapsed - last_ < 0.2) return;
        last_ = elapsed;
        const std::string line = capture::ProgressLine(done, total_, gif_, frames, elapsed);
        std::fprintf(stderr, "\r%s\033[K", line.c_str());
        std::fflush(stderr);
        written_ = true;
    }
    void Clear() {
        if (!written_) return;
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        written_ = false;
    }

private:
    using Clock = std::chrono::steady_clock;
    uint64_t total_;
    bool gif_;
    bool shown_;
    bool written_ = false;
    Clock::time_point start_ = Clock::now();
    double last_ = 0;
};

// The surface, the copy of the last frame the GIF is compared against, and slack.
constexpr unsigned long long GifBytesPerPixel = 8;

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
    const bool gif = options.format == RenderFormat::Gif;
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
    const bool timer = !window->timers.empty();
    Surface& s = window->surface;
    Sink sink(out.Device());
    Progress progress(options.ticks, gif);
    GifCapture capture;
    std::string failure;
    if (gif) {
        bool noMemory = false;
        if (!capture.Begin(&sink, s.width, s.height, PaletteColours(), noMemory, failure) && noMemory) {
            HostDestroySaverWindow(window);
            if (out.replaced) out.replaced->cancelWriting();
            std::fprintf(stderr, "cosmoria: not enough memory for a GIF of %dx%d pixels (%llu MiB)\n", options.width,
                         options.height,
                         static_cast<unsigned long long>(GifBytesPerPixel * options.width * options.height >> 20));
            return 2;
        }
    }
    // Each frame is shown for the K ticks until the next one (the last too, before the loop).
    capture::FrameDelays delays(static_cast<uint64_t>(options.every) * (timer ? window->timers.front().periodMs : 10));
    uint64_t nextFrame = options.from;
    for (uint64_t t = 0; failure.empty() && !sink.Failed(); ++t) {
        if (gif && t == nextFrame) {
            s.Flush();
            if (!capture.Frame(s.pixels.data(), delays.Next(), t, failure)) break;
            nextFrame += options.every;
        }
        if (t == options.ticks || (gif && nextFrame > options.ticks)) break;
        if (timer) HostSendMessage(window, WM_TIMER, window->timers.front().id, 0);
        progress.Tick(t + 1, capture.Frames());
    }
    progress.Clear();
    if (gif && failure.empty() && !sink.Failed()) capture.Finish(failure);

    bool encoded = true;
    if (!gif && failure.empty()) {
        // The surface's 0x00RRGGBB words are what Qt's 32-bit RGB image holds; its PNG writer
        // drops the unused byte and writes 8-bit RGB.
        s.Flush();
        const QImage image(reinterpret_cast<const uchar*>(s.pixels.data()), s.width, s.height,
                           static_cast<qsizetype>(s.width) * 4, QImage::Format_RGB32);
        encoded = image.save(&sink, "PNG");
    }
    HostDestroySaverWindow(window);
    if (!failure.empty() && !sink.Failed()) {
        if (out.replaced) out.replaced->cancelWriting();
        std::fprintf(stderr, "cosmoria: cannot write %s: %s\n", out.name.c_str(), failure.c_str());
        return 2;
    }
    std::string reason = sink.Failed() ? sink.Error() : !encoded ? "the PNG could not be made" : "";
    if (reason.empty() && out.replaced && !out.replaced->commit()) reason = out.Error();
    if (!reason.empty()) {
        if (out.replaced) out.replaced->cancelWriting();
        std::fprintf(stderr, "cosmoria: cannot write %s: %s\n", out.name.c_str(), reason.c_str());
        return 2;
    }
    return 0;
}
