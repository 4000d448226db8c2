// One output's scene: its own connection, one surface on that output, the saver window drawn
// into shared-memory buffers; an Output (display.h) on the one loop and its backend
// (display/loop.h), as every other output, the connection read around the loop's wait.
//   The surface: full screen, an xdg-shell toplevel made full screen on the output; the
//     background, a layer-shell surface in the background layer, anchored to all four edges,
//     covering panels' zones, taking no keyboard. Its size is what the compositor configures,
//     in logical pixels, or the output's size for 0x0 or for a configure smaller than the
//     output (scene_size.h).
//   Scale: the buffers hold device pixels, shown at the logical size through a viewport (at the
//     compositor's preferred scale, else the output's mode over its logical size), or, where
//     the compositor has no viewporter, at the output's integer buffer scale; the saver window
//     is that size divided by the drawing scale (a whole number: the device scale rounded down,
//     or the one asked for), and each of its pixels is drawn as a block (CopyScaled,
//     CopyScaledPixels), so that no colour is blended.
//   Another size or scale while it runs (a configure, the output's mode or scale, the preferred
//     scale): once it has been kept for ResizeSettleMs, the configure is acknowledged, the
//     buffers are made again at the new size, and a new saver window there starts a new
//     encounter, in the same process and connection.
//   Presenting: after a tick, the changed pixels mark 16-pixel tiles in what the next commit
//     must damage, and join the list of what each buffer lacks. A commit writes a free buffer's
//     missing pixels (each as its block; the whole window when the list overflowed or the
//     surface changed whole), damages a few rectangles around the changed tiles in buffer
//     coordinates (at most 16, display/damage_cover.h: past a score a compositor repaints
//     their bounding box, and each one costs it time; the whole surface for its first second)
//     and asks for a frame; a second buffer is used only while the compositor still holds the
//     first.
//     While a frame is awaited nothing is committed: the changes gather.
//   Pausing: when the awaited frame has not come for a second (the surface hidden, the output
//     off), the output tells the backend it cannot be seen: the timers stop and the loop sleeps
//     on the socket alone; the frame's arrival tells it is seen again, and the timers start
//     again as the backend starts them for every output, where the scene stopped.
//   Input (full screen): a key press, a button press, or a move, in saver-window pixels, is
//     handed to the host, which ends a full-screen saver on it; moves count from the first
//     motion, never from the enter event's position (a compositor may send a stale one there),
//     and afresh after a new size. The pointer is hidden over the surface. Nothing is grabbed, and no idle
//     inhibitor is ever made, so that the idle daemon still powers the screens off.
//   Timers: the backend's, on the loop's policy. While they run the loop waits for them (and
//     signals) alone and reads the compositor's events as it wakes: one wakeup a tick instead
//     of one per event; paused, or with requests still to send, it listens to the compositor.
//   Message boxes: their text on stderr as one line (no toolkit here).
//   SIGTERM and SIGINT: the saver window closes as on input; status 0. A signal pipe that
//     cannot be made is one line and status 2 before anything is shown.
//   Events of versions above those bound are never sent: their listeners' slots stay empty.
// Left out: a surface across outputs of different scales (it is drawn at its own output's).
#include "scene.h"
#include "scene_size.h"

#include "../core/backend.h"
#include "../display/damage_grid.h"
#include "../display/display.h"
#include "../display/loop.h"
#include "../host/saver_host.h"
#include "../core/scaled_copy.h"

// Generated at build time (wayland-scanner).
#include <viewporter-client-protocol.h>
#include <xdg-output-unstable-v1-client-protocol.h>
#include <xdg-shell-client-protocol.h>
#ifdef COSMORIA_HAVE_FRACTIONAL_SCALE
#include <fractional-scale-v1-client-protocol.h>
#endif
#ifdef COSMORIA_HAVE_LAYER_SHELL
// The protocol names an argument "namespace", a C++ keyword.
#define namespace name_space
#include <wlr-layer-shell-unstable-v1-client-protocol.h>
#undef namespace
#endif
#include <wayland-client.h>

#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace wayland {
namespace {

constexpr int TileSize = 16;
constexpr int64_t FrameWaitMs = 1000;
// A change of size comes as several events (the output's scale and mode, its logical size, the
// configure): the scene is made again once they have all come.
constexpr int64_t ResizeSettleMs = 150;

// For this long after a surface is shown (at the start, after each new size), each commit
// damages it whole: sway 1.7 paints its desktop over parts of a surface on an output just
// plugged in during the first moments, and afterwards repaints only what the damage names.
constexpr int64_t WholeDamageMs = 1000;

// Changes a buffer has not yet been given, beyond which it is rewritten whole.
constexpr size_t StaleLimit = size_t{1} << 18;

struct Buffer {
    wl_buffer* buffer = nullptr;
    uint32_t* pixels = nullptr;
    bool busy = false;
    // The saver window's pixels this buffer does not yet show: listed, or all of them.
    std::vector<uint32_t> stale;
    bool staleWhole = true;

    void Add(const uint32_t* indices, size_t count) {
        if (staleWhole) return;
        if (stale.size() + count > StaleLimit) {
            MarkWhole();
            return;
        }
        stale.insert(stale.end(), indices, indices + count);
    }
    void MarkWhole() {
        staleWhole = true;
        stale.clear();
    }
};

int ShowBoxOnStderr(const char* text, const char*) {
    std::fprintf(stderr, "cosmoria: %s\n", text);
    return IDOK;
}

class Scene final : public display::Output {
public:
    Scene(uint32_t outputName, OutputCover cover, int scale)
        : outputName_(outputName), cover_(cover), scale_(scale), backend_(loop_, ShowBoxOnStderr) {}
    ~Scene() override { Disconnect(); }

    // The Output: the saver window's size, and what a tick changed sent to the compositor.
    int ClientWidth() const override { return clientW_; }
    int ClientHeight() const override { return clientH_; }
    bool Show(HWND window, std::string&) override {
        pending_.Reset(window->surface.width, window->surface.height, TileSize);
        wholeUntilMs_ = loop_.NowMs() + WholeDamageMs;
        for (Buffer& b : buffers_) {
            b.stale.reserve(StaleLimit);
            b.MarkWhole();
        }
        return true;
    }
    void Present(HWND window) override {
        Surface& s = window->surface;
        s.Flush();
        if (s.wholeChanged) {
            pending_.MarkAll();
            for (Buffer& b : buffers_) b.MarkWhole();
        } else {
            for (uint32_t index : s.changed) pending_.MarkPixel(index);
            for (Buffer& b : buffers_) b.Add(s.changed.data(), s.changed.size());
        }
        s.ClearChanges();
        Commit();
    }
    // The surface stays until the connection goes (Disconnect): nothing more is committed.
    void Close() override { closed_ = true; }

    int Run() {
        display_ = wl_display_connect(nullptr);
        if (display_ == nullptr) return SceneDisplayLost;
        registry_ = wl_display_get_registry(display_);
        wl_registry_add_listener(registry_, &RegistryListener, this);
        // The globals, then the output's own events (scale, mode, logical size).
        if (wl_display_roundtrip(display_) < 0) return SceneDisplayLost;
        if (output_ != nullptr && outputManager_ != nullptr) {
            xdgOutput_ = zxdg_output_manager_v1_get_xdg_output(outputManager_, output_);
            zxdg_output_v1_add_listener(xdgOutput_, &XdgOutputListener, this);
        }
        if (wl_display_roundtrip(display_) < 0) return SceneDisplayLost;
        if (output_ == nullptr) return SceneOutputGone;
        if (compositor_ == nullptr || shm_ == nullptr) return Say("the compositor offers no wl_compositor or wl_shm");
        if (!MakeSurface()) return 2;
        while (!configured_ && !ended_)
            if (wl_display_dispatch(display_) < 0) return SceneDisplayLost;
        if (ended_) return endCode_;
        return RunSaver();
    }

private:
    int Say(const char* text) {
        std::fprintf(stderr, "cosmoria: %s\n", text);
        return 2;
    }

    bool MakeSurface() {
        surface_ = wl_compositor_create_surface(compositor_);
        if (viewporter_ != nullptr) viewport_ = wp_viewporter_get_viewport(viewporter_, surface_);
#ifdef COSMORIA_HAVE_FRACTIONAL_SCALE
        if (fractionalManager_ != nullptr) {
            fractional_ = wp_fractional_scale_manager_v1_get_fractional_scale(fractionalManager_, surface_);
            wp_fractional_scale_v1_add_listener(fractional_, &FractionalListener, this);
        }
#endif
        if (cover_ == OutputCover::FullScreen) {
            if (wmBase_ == nullptr) return Say("the compositor offers no xdg-shell (xdg_wm_base) to go full screen"), false;
            xdgSurface_ = xdg_wm_base_get_xdg_surface(wmBase_, surface_);
            xdg_surface_add_listener(xdgSurface_, &XdgSurfaceListener, this);
            toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
            xdg_toplevel_add_listener(toplevel_, &ToplevelListener, this);
            xdg_toplevel_set_title(toplevel_, "Cosmoria");
            xdg_toplevel_set_app_id(toplevel_, "cosmoria");
            xdg_toplevel_set_fullscreen(toplevel_, output_);
        } else {
#ifdef COSMORIA_HAVE_LAYER_SHELL
            if (layerShell_ == nullptr) return false;
            layer_ = zwlr_layer_shell_v1_get_layer_surface(layerShell_, surface_, output_,
                                                           ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, "cosmoria");
            zwlr_layer_surface_v1_add_listener(layer_, &LayerListener, this);
            zwlr_layer_surface_v1_set_anchor(layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                         ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                         ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                         ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
            // Beneath panels too, whatever zones they keep.
            zwlr_layer_surface_v1_set_exclusive_zone(layer_, -1);
            zwlr_layer_surface_v1_set_keyboard_interactivity(layer_, 0);
            // No input at all: the pointer's events go to nothing of ours.
            wl_region* none = wl_compositor_create_region(compositor_);
            wl_surface_set_input_region(surface_, none);
            wl_region_destroy(none);
#else
            return false;
#endif
        }
        // Opaque all over: the compositor need draw nothing beneath it.
        wl_region* opaque = wl_compositor_create_region(compositor_);
        wl_region_add(opaque, 0, 0, INT32_MAX, INT32_MAX);
        wl_surface_set_opaque_region(surface_, opaque);
        wl_region_destroy(opaque);
        wl_surface_commit(surface_);
        return true;
    }

    int RunSaver() {
        AckConfigure();
        if (!TakeSize(Wanted())) return Say("the output reports no size");
        if (!MakeBuffers()) return Say("cannot obtain shared memory for the output's buffers");
        const bool heard = loop_.CatchTermination([this] {
            if (IsWindowObject(window_) && window_->created)
                HostBeginClose(window_);
            else
                loop_.Quit(0);
        });
        if (!heard) return Say(("cannot watch for signals: " + std::string(std::strerror(errno))).c_str());

        SetSaverMode(Mode());
        InstallBackend(&backend_);
        struct Uninstall {
            ~Uninstall() { InstallBackend(nullptr); }
        } uninstall;
        window_ = HostCreateSaverWindow(clientW_, clientH_);
        if (window_ == nullptr) return Say("the saver window could not be created"), 1;
        std::string error;
        Show(window_, error);
        backend_.SetOutput(this);
        const int fd = wl_display_get_fd(display_);
        loop_.WatchAround(fd, [this] { return BeforeWait(); }, [this](short) { AfterWait(); });
        running_ = true;
        const int code = loop_.Run();
        running_ = false;
        loop_.Unwatch(fd);
        loop_.Stop(resize_);
        backend_.SetOutput(nullptr);
        if (IsWindowObject(window_)) HostDestroySaverWindow(window_);
        window_ = nullptr;
        return code;
    }

    // Before the loop waits: the queued events taken and the requests sent. While the timers
    // run, the loop wakes for them (and signals) alone, and AfterWait takes what the compositor
    // sent meanwhile (frames, releases, input) as it wakes: one wakeup a tick instead of one
    // per event. Input waits a tick at most. Paused, or with requests still to send (a full
    // socket keeps the rest until it takes more), it listens to the compositor.
    short BeforeWait() {
        prepared_ = false;
        while (wl_display_prepare_read(display_) != 0)
            if (wl_display_dispatch_pending(display_) < 0) return End(SceneDisplayLost), 0;
        prepared_ = true;
        bool unsent = false;
        if (wl_display_flush(display_) < 0) {
            if (errno != EAGAIN) return End(SceneDisplayLost), 0;
            unsent = true;
        }
        const bool listen = paused_ || !backend_.HasTimers() || unsent;
        return listen ? static_cast<short>(POLLIN | (unsent ? POLLOUT : 0)) : 0;
    }

    // After the wait, whatever ended it: what the compositor sent is read and dispatched.
    void AfterWait() {
        if (!prepared_) return;
        prepared_ = false;
        pollfd events = {wl_display_get_fd(display_), POLLIN, 0};
        if (poll(&events, 1, 0) > 0 && (events.revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
            if (wl_display_read_events(display_) < 0) return End(SceneDisplayLost);
        } else {
            wl_display_cancel_read(display_);
        }
        if (wl_display_dispatch_pending(display_) < 0) End(SceneDisplayLost);
    }

    // A second since the last commit with its frame still awaited: the output cannot be seen.
    // The timer is moved at each commit rather than made anew, so that a tick obtains no memory.
    void AwaitFrame() {
        if (loop_.Restart(frameWait_, FrameWaitMs)) return;
        frameWait_ = loop_.Start(FrameWaitMs, FrameWaitMs, [this] {
            loop_.Stop(frameWait_);
            frameWait_ = 0;
            if (!waitingFrame_ || paused_) return;
            paused_ = true;
            Seen(false);
        });
    }

    // The gathered changes to the compositor, when it awaits no frame and holds a buffer free.
    void Commit() {
        if (closed_ || pending_.Empty() || waitingFrame_ || !IsWindowObject(window_)) return;
        Buffer* free = nullptr;
        for (Buffer& b : buffers_)
            if (!b.busy) {
                free = &b;
                break;
            }
        if (free == nullptr) return;
        const Surface& s = window_->surface;
        // The unused byte set as opaque alpha: a compositor ignores it in XRGB, but weston's
        // screenshots carry it over.
        constexpr uint32_t Opaque = 0xFF000000u;
        const auto stride = static_cast<size_t>(deviceW_);
        if (free->staleWhole)
            CopyScaled(s, {0, 0, s.width, s.height}, drawScale_, free->pixels, stride, Opaque);
        else
            CopyScaledPixels(s, free->stale.data(), free->stale.size(), drawScale_, free->pixels, stride, Opaque);
        free->stale.clear();
        free->staleWhole = false;
        wl_surface_attach(surface_, free->buffer, 0, 0);
        if (loop_.NowMs() < wholeUntilMs_) pending_.MarkAll();
        for (const PixelRect& r : pending_.TakeCover()) {
            const int x = r.x * drawScale_, y = r.y * drawScale_, w = r.width * drawScale_, h = r.height * drawScale_;
            if (compositorVersion_ >= 4)
                wl_surface_damage_buffer(surface_, x, y, w, h);
            else  // surface coordinates, rounded outward
                wl_surface_damage(surface_, x * logicalW_ / deviceW_, y * logicalH_ / deviceH_,
                                  (w * logicalW_ + deviceW_ - 1) / deviceW_ + 1, (h * logicalH_ + deviceH_ - 1) / deviceH_ + 1);
        }
        frame_ = wl_surface_frame(surface_);
        wl_callback_add_listener(frame_, &FrameListener, this);
        wl_surface_commit(surface_);
        free->busy = true;
        waitingFrame_ = true;
        AwaitFrame();
    }

    bool MakeBuffers() {
        const size_t stride = static_cast<size_t>(deviceW_) * 4;
        const size_t size = stride * static_cast<size_t>(deviceH_);
        if (size > (size_t{1} << 30)) return false;
        const int fd = memfd_create("cosmoria", MFD_CLOEXEC);
        if (fd < 0) return false;
        // Pages are obtained as they are first written: a second buffer the compositor never
        // forces costs nothing.
        if (ftruncate(fd, static_cast<off_t>(size * 2)) != 0) {
            close(fd);
            return false;
        }
        void* memory = mmap(nullptr, size * 2, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (memory == MAP_FAILED) {
            close(fd);
            return false;
        }
        mapped_ = memory;
        mappedSize_ = size * 2;
        wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<int32_t>(size * 2));
        for (int i = 0; i < 2; ++i) {
            Buffer& b = buffers_[i];
            b.pixels = reinterpret_cast<uint32_t*>(static_cast<char*>(memory) + size * i);
            b.buffer = wl_shm_pool_create_buffer(pool, static_cast<int32_t>(size * i), deviceW_, deviceH_,
                                                 static_cast<int32_t>(stride), WL_SHM_FORMAT_XRGB8888);
            wl_buffer_add_listener(b.buffer, &BufferListener, &b);
        }
        wl_shm_pool_destroy(pool);
        close(fd);
        return true;
    }

    // The buffers given up (the compositor keeps what it shows until the next commit).
    void DropBuffers() {
        for (Buffer& b : buffers_) {
            if (b.buffer != nullptr) wl_buffer_destroy(b.buffer);
            b.buffer = nullptr;
            b.pixels = nullptr;
            b.busy = false;
            b.MarkWhole();
        }
        if (mapped_ != nullptr) munmap(mapped_, mappedSize_);
        mapped_ = nullptr;
        mappedSize_ = 0;
    }

    void Disconnect() {
        if (display_ == nullptr) return;
        DropBuffers();
        if (frame_ != nullptr) wl_callback_destroy(frame_);
#ifdef COSMORIA_HAVE_FRACTIONAL_SCALE
        if (fractional_ != nullptr) wp_fractional_scale_v1_destroy(fractional_);
#endif
        if (viewport_ != nullptr) wp_viewport_destroy(viewport_);
        if (xdgOutput_ != nullptr) zxdg_output_v1_destroy(xdgOutput_);
#ifdef COSMORIA_HAVE_LAYER_SHELL
        if (layer_ != nullptr) zwlr_layer_surface_v1_destroy(layer_);
#endif
        if (toplevel_ != nullptr) xdg_toplevel_destroy(toplevel_);
        if (xdgSurface_ != nullptr) xdg_surface_destroy(xdgSurface_);
        if (surface_ != nullptr) wl_surface_destroy(surface_);
        wl_display_flush(display_);
        wl_display_disconnect(display_);
        display_ = nullptr;
    }

    // Input, in saver-window pixels.
    void Send(UINT message, WPARAM wParam, LPARAM lParam) {
        if (IsWindowObject(window_)) HostSendMessage(window_, message, wParam, lParam);
    }
    void PointerAt(wl_fixed_t sx, wl_fixed_t sy, int& x, int& y) const {
        x = static_cast<int>(wl_fixed_to_double(sx) * deviceW_ / logicalW_ / drawScale_);
        y = static_cast<int>(wl_fixed_to_double(sy) * deviceH_ / logicalH_ / drawScale_);
    }
    static LPARAM Coordinates(int x, int y) {
        return static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x));
    }

    // The listeners.
    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
        auto* self = static_cast<Scene*>(data);
        const auto is = [interface](const wl_interface& i) { return std::strcmp(interface, i.name) == 0; };
        if (is(wl_compositor_interface)) {
            self->compositorVersion_ = std::min<uint32_t>(version, 4);
            self->compositor_ = static_cast<wl_compositor*>(
                wl_registry_bind(registry, name, &wl_compositor_interface, self->compositorVersion_));
        } else if (is(wl_shm_interface)) {
            self->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        } else if (is(wl_output_interface) && name == self->outputName_) {
            self->output_ = static_cast<wl_output*>(
                wl_registry_bind(registry, name, &wl_output_interface, std::min<uint32_t>(version, 2)));
            wl_output_add_listener(self->output_, &OutputListener, self);
        } else if (is(xdg_wm_base_interface) && self->cover_ == OutputCover::FullScreen) {
            self->wmBase_ = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
            xdg_wm_base_add_listener(self->wmBase_, &WmBaseListener, self);
        } else if (is(wp_viewporter_interface)) {
            self->viewporter_ = static_cast<wp_viewporter*>(wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
        } else if (is(zxdg_output_manager_v1_interface)) {
            self->outputManager_ = static_cast<zxdg_output_manager_v1*>(
                wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, std::min<uint32_t>(version, 3)));
#ifdef COSMORIA_HAVE_FRACTIONAL_SCALE
        } else if (is(wp_fractional_scale_manager_v1_interface)) {
            self->fractionalManager_ = static_cast<wp_fractional_scale_manager_v1*>(
                wl_registry_bind(registry, name, &wp_fractional_scale_manager_v1_interface, 1));
#endif
        } else if (is(wl_seat_interface) && self->cover_ == OutputCover::FullScreen && self->seat_ == nullptr) {
            self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
            wl_seat_add_listener(self->seat_, &SeatListener, self);
        }
#ifdef COSMORIA_HAVE_LAYER_SHELL
        else if (is(zwlr_layer_shell_v1_interface) && self->cover_ == OutputCover::Background) {
            self->layerShell_ = static_cast<zwlr_layer_shell_v1*>(
                wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1));
        }
#endif
    }
    static void GlobalRemoved(void* data, wl_registry*, uint32_t name) {
        auto* self = static_cast<Scene*>(data);
        if (name == self->outputName_) self->End(SceneOutputGone);
    }
    static constexpr wl_registry_listener RegistryListener = {Global, GlobalRemoved};

    // The mode is the hardware's; turned by a quarter (odd transforms) it lies the other way
    // round on the layout, as the logical size does.
    static void OutputGeometry(void* data, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                               const char*, int32_t transform) {
        static_cast<Scene*>(data)->turned_ = (transform & 1) != 0;
    }
    static void OutputMode(void* data, wl_output*, uint32_t flags, int32_t w, int32_t h, int32_t) {
        auto* self = static_cast<Scene*>(data);
        if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
            self->modeW_ = w;
            self->modeH_ = h;
        }
    }
    static void OutputDone(void* data, wl_output*) { static_cast<Scene*>(data)->Reconsider(); }
    static void OutputScale(void* data, wl_output*, int32_t factor) {
        static_cast<Scene*>(data)->outputScale_ = std::clamp(factor, 1, MaxScale);
    }
    static constexpr wl_output_listener OutputListener = {OutputGeometry, OutputMode, OutputDone, OutputScale,
                                                             nullptr, nullptr};

    static void XdgOutputPosition(void*, zxdg_output_v1*, int32_t, int32_t) {}
    static void XdgOutputSize(void* data, zxdg_output_v1*, int32_t w, int32_t h) {
        auto* self = static_cast<Scene*>(data);
        self->outputLogicalW_ = w;
        self->outputLogicalH_ = h;
    }
    // Before version 3 the logical size's own done; from 3 on wl_output's done tells.
    static void XdgOutputDone(void* data, zxdg_output_v1*) { static_cast<Scene*>(data)->Reconsider(); }
    static void XdgOutputText(void*, zxdg_output_v1*, const char*) {}
    static constexpr zxdg_output_v1_listener XdgOutputListener = {XdgOutputPosition, XdgOutputSize, XdgOutputDone,
                                                                  XdgOutputText, XdgOutputText};

#ifdef COSMORIA_HAVE_FRACTIONAL_SCALE
    static void PreferredScale(void* data, wp_fractional_scale_v1*, uint32_t scale) {
        auto* self = static_cast<Scene*>(data);
        self->preferred120_ = static_cast<int>(std::min<uint32_t>(scale, 120u * MaxScale));
        self->Reconsider();
    }
    static constexpr wp_fractional_scale_v1_listener FractionalListener = {PreferredScale};
#endif

    static void Ping(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
    static constexpr xdg_wm_base_listener WmBaseListener = {Ping};

    static void XdgConfigure(void* data, xdg_surface*, uint32_t serial) {
        static_cast<Scene*>(data)->ConfigureDone(serial);
    }
    static constexpr xdg_surface_listener XdgSurfaceListener = {XdgConfigure};

    static void ToplevelConfigure(void* data, xdg_toplevel*, int32_t w, int32_t h, wl_array*) {
        static_cast<Scene*>(data)->Configured(w, h);
    }
    static void ToplevelClose(void* data, xdg_toplevel*) { static_cast<Scene*>(data)->End(0); }
    static constexpr xdg_toplevel_listener ToplevelListener = {ToplevelConfigure, ToplevelClose, nullptr, nullptr};

#ifdef COSMORIA_HAVE_LAYER_SHELL
    static void LayerConfigure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t w, uint32_t h) {
        auto* self = static_cast<Scene*>(data);
        self->Configured(static_cast<int>(w), static_cast<int>(h));
        self->ConfigureDone(serial);
    }
    static void LayerClosed(void* data, zwlr_layer_surface_v1*) { static_cast<Scene*>(data)->End(SceneOutputGone); }
    static constexpr zwlr_layer_surface_v1_listener LayerListener = {LayerConfigure, LayerClosed};
#endif

    static void FrameDone(void* data, wl_callback* callback, uint32_t) {
        auto* self = static_cast<Scene*>(data);
        wl_callback_destroy(callback);
        self->frame_ = nullptr;
        self->waitingFrame_ = false;
        if (self->paused_) {
            self->paused_ = false;
            self->Seen(true);
        }
        self->Commit();
    }
    static constexpr wl_callback_listener FrameListener = {FrameDone};

    static void Released(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }
    static constexpr wl_buffer_listener BufferListener = {Released};

    static void Capabilities(void* data, wl_seat* seat, uint32_t caps) {
        auto* self = static_cast<Scene*>(data);
        if ((caps & WL_SEAT_CAPABILITY_POINTER) != 0 && self->pointer_ == nullptr) {
            self->pointer_ = wl_seat_get_pointer(seat);
            wl_pointer_add_listener(self->pointer_, &PointerListener, self);
        }
        if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0 && self->keyboard_ == nullptr) {
            self->keyboard_ = wl_seat_get_keyboard(seat);
            wl_keyboard_add_listener(self->keyboard_, &KeyboardListener, self);
        }
    }
    static constexpr wl_seat_listener SeatListener = {Capabilities, nullptr};

    // The enter's position is not taken as where the pointer is: mutter's may be stale (the
    // first motion then looks like a jump); the first motion tells (DefaultSaverProc).
    static void PointerEnter(void*, wl_pointer* pointer, uint32_t serial, wl_surface*, wl_fixed_t, wl_fixed_t) {
        wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
    }
    static void PointerLeave(void*, wl_pointer*, uint32_t, wl_surface*) {}
    static void PointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t sx, wl_fixed_t sy) {
        auto* self = static_cast<Scene*>(data);
        int x, y;
        self->PointerAt(sx, sy, x, y);
        self->Send(WM_MOUSEMOVE, 0, Coordinates(x, y));
    }
    static void PointerButton(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state) {
        if (state != WL_POINTER_BUTTON_STATE_PRESSED) return;
        auto* self = static_cast<Scene*>(data);
        const UINT message = button == BTN_RIGHT ? WM_RBUTTONDOWN : button == BTN_MIDDLE ? WM_MBUTTONDOWN : WM_LBUTTONDOWN;
        self->Send(message, 0, 0);
    }
    static void PointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
    static constexpr wl_pointer_listener PointerListener = {PointerEnter, PointerLeave, PointerMotion, PointerButton,
                                                           PointerAxis, nullptr, nullptr, nullptr, nullptr, nullptr};

    static void Keymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { close(fd); }
    static void KeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
    static void KeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
    static void Key(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t state) {
        if (state == WL_KEYBOARD_KEY_STATE_PRESSED) static_cast<Scene*>(data)->Send(WM_KEYDOWN, 0, 1);
    }
    static void Modifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
    static constexpr wl_keyboard_listener KeyboardListener = {Keymap, KeyboardEnter, KeyboardLeave, Key, Modifiers,
                                                             nullptr};

    // A size from the compositor (0 x 0 leaves it to us): the latest one counts.
    void Configured(int w, int h) {
        configuredW_ = std::max(w, 0);
        configuredH_ = std::max(h, 0);
    }
    // The configure's end: acknowledged at once while starting, or when it changes nothing;
    // else with the first commit at its size.
    void ConfigureDone(uint32_t serial) {
        unacked_ = serial;
        unackedThere_ = true;
        configured_ = true;
        Reconsider();
    }
    void AckConfigure() {
        if (!unackedThere_) return;
        unackedThere_ = false;
        if (xdgSurface_ != nullptr) xdg_surface_ack_configure(xdgSurface_, unacked_);
#ifdef COSMORIA_HAVE_LAYER_SHELL
        if (layer_ != nullptr) zwlr_layer_surface_v1_ack_configure(layer_, unacked_);
#endif
    }

    SaverMode Mode() const { return cover_ == OutputCover::FullScreen ? SaverMode::FullScreen : SaverMode::Preview; }

    SceneSize Wanted() const {
        SizeFacts facts;
        facts.configuredW = configuredW_;
        facts.configuredH = configuredH_;
        facts.outputLogicalW = outputLogicalW_;
        facts.outputLogicalH = outputLogicalH_;
        facts.modeW = turned_ ? modeH_ : modeW_;
        facts.modeH = turned_ ? modeW_ : modeH_;
        facts.outputScale = outputScale_;
        facts.preferred120 = preferred120_;
        facts.viewport = viewport_ != nullptr;
        facts.askedScale = scale_;
        facts.maxScale = MaxScale;
        return SizeFor(facts);
    }

    // The size the scene runs at from now on, and the surface's state that shows its buffers
    // there (taking effect with the next commit). False when no size is known.
    bool TakeSize(const SceneSize& size) {
        if (size.logicalW <= 0 || size.logicalH <= 0) return false;
        size_ = size;
        logicalW_ = size.logicalW;
        logicalH_ = size.logicalH;
        deviceW_ = size.deviceW;
        deviceH_ = size.deviceH;
        drawScale_ = size.drawScale;
        if (viewport_ != nullptr)
            wp_viewport_set_destination(viewport_, logicalW_, logicalH_);
        else if (compositorVersion_ >= 3)
            wl_surface_set_buffer_scale(surface_, size.bufferScale);
        const ScaledSize client = SurfaceForDevice(deviceW_, deviceH_, drawScale_);
        clientW_ = client.width;
        clientH_ = client.height;
        return true;
    }

    // Something about the size may have changed: while the saver runs, a new size is taken
    // once it has settled; the same size needs only the configure acknowledged.
    void Reconsider() {
        if (!running_) return;
        if (Wanted() == size_ && resize_ == 0) {
            AckConfigure();
            return;
        }
        if (loop_.Restart(resize_, ResizeSettleMs)) return;
        resize_ = loop_.Start(ResizeSettleMs, 0, [this] {
            loop_.Stop(resize_);
            resize_ = 0;
            Resize();
        });
    }

    // The new size: the configure acknowledged, new buffers, and a new saver window there, so a
    // new encounter; the pointer's place is learnt again in the new window's pixels.
    void Resize() {
        AckConfigure();
        const SceneSize want = Wanted();
        if (want == size_ || want.logicalW <= 0 || closed_ || !IsWindowObject(window_) || window_->closing) return;
        HostDestroySaverWindow(window_);
        window_ = nullptr;
        DropBuffers();
        TakeSize(want);
        if (!MakeBuffers()) {
            Say("cannot obtain shared memory for the output's buffers");
            return End(2);
        }
        SetSaverMode(Mode());
        window_ = HostCreateSaverWindow(clientW_, clientH_);
        if (window_ == nullptr) {
            std::fprintf(stderr, "cosmoria: the saver window could not be made again at %dx%d\n", clientW_, clientH_);
            return End(1);
        }
        std::string error;
        Show(window_, error);
    }

    // Ends the scene with code: before the saver runs, at the next step of starting; once the
    // loop runs, the loop, after the call that runs now.
    void End(int code) {
        if (ended_) return;
        ended_ = true;
        endCode_ = code;
        loop_.Quit(code);
    }

    const uint32_t outputName_;
    const OutputCover cover_;
    const int scale_;

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    uint32_t compositorVersion_ = 1;
    wl_shm* shm_ = nullptr;
    wl_output* output_ = nullptr;
    xdg_wm_base* wmBase_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
#ifdef COSMORIA_HAVE_LAYER_SHELL
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    zwlr_layer_surface_v1* layer_ = nullptr;
#endif
    wp_viewporter* viewporter_ = nullptr;
    wp_viewport* viewport_ = nullptr;
    zxdg_output_manager_v1* outputManager_ = nullptr;
    zxdg_output_v1* xdgOutput_ = nullptr;
#ifdef COSMORIA_HAVE_FRACTIONAL_SCALE
    wp_fractional_scale_manager_v1* fractionalManager_ = nullptr;
    wp_fractional_scale_v1* fractional_ = nullptr;
#endif
    wl_surface* surface_ = nullptr;
    xdg_surface* xdgSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    wl_callback* frame_ = nullptr;

    int outputScale_ = 1;
    int modeW_ = 0;
    int modeH_ = 0;
    bool turned_ = false;
    int outputLogicalW_ = 0;
    int outputLogicalH_ = 0;
    int preferred120_ = 0;
    bool configured_ = false;
    int configuredW_ = 0;
    int configuredH_ = 0;
    uint32_t unacked_ = 0;  // the latest configure's serial, until acknowledged
    bool unackedThere_ = false;
    SceneSize size_;
    int logicalW_ = 0;  // the saver runs at this size (surface coordinates)
    int logicalH_ = 0;
    int drawScale_ = 1;
    int deviceW_ = 0;
    int deviceH_ = 0;

    Buffer buffers_[2];
    void* mapped_ = nullptr;
    size_t mappedSize_ = 0;
    display::DamageGrid pending_;  // what the next commit damages
    bool waitingFrame_ = false;
    int64_t wholeUntilMs_ = 0;  // commits before then damage the whole surface (WholeDamageMs)
    bool paused_ = false;
    bool closed_ = false;
    bool prepared_ = false;  // a read of the connection prepared before the wait
    int clientW_ = 0;        // the saver window's size
    int clientH_ = 0;

    display::Loop loop_;
    display::LoopBackend backend_;
    display::Loop::TimerId frameWait_ = 0;
    display::Loop::TimerId resize_ = 0;
    bool running_ = false;  // the loop runs the saver window
    HWND window_ = nullptr;
    bool ended_ = false;
    int endCode_ = 0;
};

}  // namespace

int RunScene(uint32_t outputName, OutputCover cover, int scale) {
    Scene scene(outputName, cover, scale);
    return scene.Run();
}

}  // namespace wayland
