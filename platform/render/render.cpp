// Headless render: the saver on an offscreen window of the given client size, its pixels
// written as a PNG (a palette one whenever the colours fit: png_writer.h) after the given
// number of timer messages, or as an animated GIF of the ticks from --from to --ticks, one
// frame each --every ticks (capture.cpp).
//   A frame is shown for its ticks' true time, --every times the timer's period (which is never
//     below 10 ms), up to an hour (capture_frames.h).
//   On a terminal, a render that takes longer than about a second shows one progress line on
//     standard error, rewritten in place and cleared at the end; elsewhere nothing.
//   The destination is opened before any work (destination.h): a regular file, or a name not
//     yet taken, is written through a new file beside it and renamed over, so a failed write
//     or a SIGTERM, SIGINT or SIGHUP leaves nothing behind and the old file as it was;
//     anything else that exists (a device, a FIFO) is written into as it is and never
//     replaced; "-" is the standard output. A terminal, named or as "-", is refused; a FIFO
//     without a reader is waited for, and on a terminal a line says so. Such a signal clears
//     the progress line and ends the render with the signal's default action.
//   A surface too large for the memory there is: one line, exit 2, nothing written. The PNG
//     is encoded from the surface's own indices (a byte a pixel), so the picture is never held
//     twice; a GIF's frames are compared with a copy of the last, also of indices. A surface
//     that took words (more than 256 colours at once: never the saver's own drawing) is read
//     in words, whose memory is obtained when it is needed.
//   Every failure to write is one line and exit 2; nothing is printed on stdout but the PNG.
//   --scale N: the window is the picture's size divided by N, and each of its pixels is written
//     as an N x N block (CopyScaled, as the screen outputs draw), into a picture of the size
//     asked for; at 1 the surface is written as it is.
#include "../core/backend.h"
#include "../host/saver_host.h"
#include "../core/offscreen.h"
#include "../core/scaled_copy.h"
#include "capture.h"
#include "capture_frames.h"
#include "destination.h"
#include "png_writer.h"
#include "render.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The progress line, on a terminal only, from about a second on, rewritten a few times a second.
class Progress {
public:
    Progress(uint64_t total, bool gif) : total_(total), gif_(gif), shown_(isatty(STDERR_FILENO) == 1) {}
    void Tick(uint64_t done, uint64_t frames) {
        if (!shown_) return;
        // A clock read costs tens of nanoseconds, a tick at least microseconds.
        const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
        if (!capture::ProgressDue(elapsed, last_)) return;
        last_ = elapsed;
        const std::string line = capture::ProgressLine(done, total_, gif_, frames, elapsed);
        render::EndOnSignal::ProgressShown(true);
        std::fprintf(stderr, "\r%s\033[K", line.c_str());
        std::fflush(stderr);
        written_ = true;
    }
    void Clear() {
        if (!written_) return;
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        render::EndOnSignal::ProgressShown(false);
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

// A picture of indices: the surface a byte a pixel (at a scale, its blocks as well).
constexpr unsigned long long PngBytesPerPixel = 1;
// The surface and the copy of the last frame the GIF is compared against.
constexpr unsigned long long GifBytesPerPixel = 2;

}  // namespace

int RunRender(const RenderOptions& options) {
    // A reader that went away is a failed write, told in one line, not a death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // Before the new file exists, so that no signal finds it unwatched.
    render::EndOnSignal endOnSignal;
    render::Destination out;
    std::string error;
    if (!out.Open(options.path, error)) {
        std::fprintf(stderr, "cosmoria: %s\n", error.c_str());
        return 2;
    }
    const bool gif = options.format == RenderFormat::Gif;
    if (options.seedGiven) PinCalendarTime(options.seed);
    SetSaverMode(SaverMode::Offscreen);

    CreateFailure why = CreateFailure::None;
    const int scale = std::max(options.scale, 1);
    const ScaledSize scene = SurfaceForDevice(options.width, options.height, scale);
    HWND window = HostCreateSaverWindow(scene.width, scene.height, &why);
    // Nothing is shown before the last tick: the ticks may as well have huge pages from the first.
    if (window != nullptr) window->surface.UseHugePages(false);
    // The picture at scale: the surface's pixels as blocks, indices as indices. Obtained before
    // the first tick, so that a lack of memory is told before any work; words only if the
    // surface ever takes them.
    std::vector<uint8_t> scaled;
    std::vector<uint32_t> scaledWords;
    const size_t picturePixels = static_cast<size_t>(options.width) * static_cast<size_t>(options.height);
    if (window != nullptr && scale > 1) {
        try {
            scaled.assign(picturePixels, 0);
        } catch (const std::exception&) {
            HostDestroySaverWindow(window);
            window = nullptr;
            why = CreateFailure::NoMemory;
        }
    }
    std::string failure;
    const auto picture = [&](Surface& surface) {
        surface.Flush();
        render::Picture p;
        p.width = options.width;
        p.height = options.height;
        p.colours = surface.colours.table();
        p.numbering = surface.numbering;
        if (surface.wide) {
            if (scale == 1) {
                p.words = surface.words.data();
                return p;
            }
            try {
                scaledWords.resize(picturePixels);
            } catch (const std::exception&) {
                failure = "not enough memory for the picture in words";
                return render::Picture{};
            }
            CopyScaled(surface, {0, 0, surface.width, surface.height}, scale, scaledWords.data(),
                       static_cast<size_t>(options.width));
            p.words = scaledWords.data();
            return p;
        }
        if (scale == 1) {
            p.indices = surface.bytes.data();
            return p;
        }
        CopyScaledIndices(surface, {0, 0, surface.width, surface.height}, scale, scaled.data(),
                          static_cast<size_t>(options.width));
        p.indices = scaled.data();
        return p;
    };
    if (window == nullptr) {
        out.Cancel();
        if (why == CreateFailure::NoMemory) {
            std::fprintf(stderr, "cosmoria: not enough memory for a picture of %dx%d pixels (%llu MiB)\n", options.width,
                         options.height,
                         static_cast<unsigned long long>(PngBytesPerPixel * options.width * options.height >> 20));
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
    render::FdSink& sink = *out.Out();
    Progress progress(options.ticks, gif);
    GifCapture capture;
    if (gif) {
        bool noMemory = false;
        if (!capture.Begin(&sink, options.width, options.height, PaletteColours(), noMemory, failure) && noMemory) {
            HostDestroySaverWindow(window);
            out.Cancel();
            std::fprintf(stderr, "cosmoria: not enough memory for a GIF of %dx%d pixels (%llu MiB)\n", options.width,
                         options.height,
                         static_cast<unsigned long long>(GifBytesPerPixel * options.width * options.height >> 20));
            return 2;
        }
    }
    // Each frame is shown for the K ticks until the next one (the last too, before the loop).
    capture::FrameDelays delays(static_cast<uint64_t>(options.every) * (timer ? window->timers.front().periodMs : 10));
    uint64_t nextFrame = options.from ? *options.from : std::min(FirstDrawnTick, options.ticks);
    for (uint64_t t = 0; failure.empty() && !sink.Failed(); ++t) {
        if (gif && t == nextFrame) {
            const render::Picture frame = picture(s);
            if (!failure.empty() || !capture.Frame(frame, delays.Next(), t, failure)) break;
            nextFrame += options.every;
        }
        if (t == options.ticks || (gif && nextFrame > options.ticks)) break;
        if (timer) HostSendMessage(window, WM_TIMER, window->timers.front().id, 0);
        progress.Tick(t + 1, capture.Frames());
    }
    progress.Clear();
    if (gif && failure.empty() && !sink.Failed()) capture.Finish(failure);

    std::string unencoded;
    if (!gif && failure.empty()) {
        const render::Picture whole = picture(s);
        if (failure.empty()) render::WritePng(&sink, whole, unencoded);
    }
    HostDestroySaverWindow(window);
    if (!failure.empty() && !sink.Failed()) {
        out.Cancel();
        std::fprintf(stderr, "cosmoria: cannot write %s: %s\n", out.Name().c_str(), failure.c_str());
        return 2;
    }
    std::string reason = sink.Failed() ? sink.Error() : unencoded;
    if (reason.empty()) out.Commit(reason);
    if (!reason.empty()) {
        out.Cancel();
        std::fprintf(stderr, "cosmoria: cannot write %s: %s\n", out.Name().c_str(), reason.c_str());
        return 2;
    }
    return 0;
}
