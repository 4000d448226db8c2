// The floor of any saver ticking at 50 Hz on Wayland: a bare client on libwayland-client that
// shows one black surface on the output as the saver does (an xdg-shell toplevel made full
// screen, or with --background a layer-shell surface in the background layer, anchored to all
// four edges), in shared-memory buffers of the output's size, and then, each 20 ms on a timerfd,
// writes one pixel (the next along a row), damages that pixel alone and commits, asking for a
// frame. As the saver, it commits nothing while a frame is awaited and uses a second buffer only
// while the compositor holds the first. Ends with status 0 on SIGTERM or SIGINT.
//   wayland_client [--background] [PERIOD_MS]
#include <wayland-client.h>
#include <xdg-shell-client-protocol.h>
#ifdef COSMORIA_HAVE_LAYER_SHELL
// The protocol names an argument "namespace", a C++ keyword.
#define namespace name_space
#include <wlr-layer-shell-unstable-v1-client-protocol.h>
#undef namespace
#endif

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/mman.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {
// Set from the signal handler and from the two close events, and tested by the configure waits and
// the main loop; volatile sig_atomic_t is what lets a handler write it while the loop reads it.
volatile sig_atomic_t stop = 0;
void OnSignal(int) { stop = 1; }

// One half of the shared mapping. busy is true from the commit that hands the buffer over until
// its release event, and while it is true the pixels must not be written, since the compositor may
// still be reading them.
struct Buffer {
    wl_buffer* buffer = nullptr;
    uint32_t* pixels = nullptr;
    bool busy = false;
};

// The state shared between main and the listeners, which receive its address as their data
// pointer. It lives in main's frame, and the listeners run only inside dispatch or roundtrip calls
// on that same thread, so no locking is needed.
struct Client {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_output* output = nullptr;
    xdg_wm_base* wmBase = nullptr;
#ifdef COSMORIA_HAVE_LAYER_SHELL
    zwlr_layer_shell_v1* layerShell = nullptr;
#endif
    int outputW = 0, outputH = 0;  // the output's current mode
    int width = 0, height = 0;     // what the surface was configured to (0: the output's)
    bool configured = false;
    uint32_t serial = 0;
    // Set at each commit that asks for a frame and cleared by FrameDone; ticks that fire in
    // between draw nothing.
    bool waitingFrame = false;
    Buffer buffers[2];
};

// An output may announce several modes, so only the one flagged as current is kept.
void OutputMode(void* data, wl_output*, uint32_t flags, int32_t w, int32_t h, int32_t) {
    auto* c = static_cast<Client*>(data);
    if (flags & WL_OUTPUT_MODE_CURRENT) c->outputW = w, c->outputH = h;
}
void OutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                    int32_t) {}
void OutputDone(void*, wl_output*) {}
void OutputScale(void*, wl_output*, int32_t) {}
// The last two entries are for events newer than version 2, the highest version the output is
// bound at, so they can stay null.
const wl_output_listener OutputListener = {OutputGeometry, OutputMode, OutputDone, OutputScale, nullptr, nullptr};

// A client that leaves pings unanswered may be treated as hung by the compositor.
void Ping(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener WmBaseListener = {Ping};

// Runs once per advertised global and binds the wanted ones at the lower of the advertised version
// and the highest this client handles: a compositor advertised at 6 is bound at 4, one at 3 stays
// at 3. Version 4 is the one that brings wl_surface_damage_buffer.
void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto* c = static_cast<Client*>(data);
    auto bind = [&](const wl_interface* i, uint32_t most) {
        return wl_registry_bind(registry, name, i, version < most ? version : most);
    };
    if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        c->compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    else if (std::strcmp(interface, wl_shm_interface.name) == 0)
        c->shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    else if (std::strcmp(interface, wl_output_interface.name) == 0 && c->output == nullptr) {
        // Only the first output announced is taken; the null test above skips any later one.
        c->output = static_cast<wl_output*>(bind(&wl_output_interface, 2));
        wl_output_add_listener(c->output, &OutputListener, c);
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        c->wmBase = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(c->wmBase, &WmBaseListener, c);
    }
#ifdef COSMORIA_HAVE_LAYER_SHELL
    else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0)
        c->layerShell = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 1));
#endif
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener RegistryListener = {Global, GlobalRemove};

// Closes a configure sequence: the toplevel's size event comes before it, so width and height are
// already stored when configured turns true.
void SurfaceConfigure(void* data, xdg_surface*, uint32_t serial) {
    auto* c = static_cast<Client*>(data);
    c->serial = serial;
    c->configured = true;
}
const xdg_surface_listener SurfaceListener = {SurfaceConfigure};
void ToplevelConfigure(void* data, xdg_toplevel*, int32_t w, int32_t h, wl_array*) {
    auto* c = static_cast<Client*>(data);
    c->width = w, c->height = h;
}
void ToplevelClose(void*, xdg_toplevel*) { stop = 1; }
// The null entries belong to later xdg-shell versions and cannot be called, as the base is bound
// at version 1.
const xdg_toplevel_listener ToplevelListener = {ToplevelConfigure, ToplevelClose, nullptr, nullptr};

#ifdef COSMORIA_HAVE_LAYER_SHELL
// Unlike xdg-shell, the layer surface sends size and serial in a single event, so this handler
// does the work of both configure handlers above.
void LayerConfigure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t w, uint32_t h) {
    auto* c = static_cast<Client*>(data);
    c->width = static_cast<int>(w), c->height = static_cast<int>(h);
    c->serial = serial;
    c->configured = true;
}
void LayerClosed(void*, zwlr_layer_surface_v1*) { stop = 1; }
const zwlr_layer_surface_v1_listener LayerListener = {LayerConfigure, LayerClosed};
#endif

void Release(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }
const wl_buffer_listener BufferListener = {Release};

// A frame callback fires once, so its proxy is destroyed here and the next commit creates a new
// one.
void FrameDone(void* data, wl_callback* callback, uint32_t) {
    static_cast<Client*>(data)->waitingFrame = false;
    wl_callback_destroy(callback);
}
const wl_callback_listener FrameListener = {FrameDone};

int Fail(const char* what) {
    std::fprintf(stderr, "wayland_client: %s\n", what);
    return 1;
}
}  // namespace

int main(int argc, char** argv) {
    const bool background = argc > 1 && std::strcmp(argv[1], "--background") == 0;
    // Index of the optional period: 1 normally, 2 after --background. Text that is not a number
    // becomes 0 through atol and ends in the usage message.
    const int next = background ? 2 : 1;
    const long periodMs = argc > next ? std::atol(argv[next]) : 20;
    if (periodMs <= 0 || argc > next + 1) {
        std::fprintf(stderr, "usage: wayland_client [--background] [PERIOD_MS]\n");
        return 2;
    }
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) return Fail("cannot connect to the compositor");
    Client c;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &RegistryListener, &c);
    // Two roundtrips are needed: the first delivers the globals and binds them, the second
    // delivers the events of the objects just bound, among them the output's mode.
    if (wl_display_roundtrip(display) < 0 || wl_display_roundtrip(display) < 0) return Fail("the connection failed");
    if (c.compositor == nullptr || c.shm == nullptr || c.output == nullptr) return Fail("no compositor, shm or output");

    wl_surface* surface = wl_compositor_create_surface(c.compositor);
    if (background) {
#ifdef COSMORIA_HAVE_LAYER_SHELL
        if (c.layerShell == nullptr) return Fail("the compositor has no layer-shell");
        zwlr_layer_surface_v1* layer = zwlr_layer_shell_v1_get_layer_surface(
            c.layerShell, surface, c.output, ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, "bench");
        zwlr_layer_surface_v1_add_listener(layer, &LayerListener, &c);
        zwlr_layer_surface_v1_set_anchor(layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                    ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        // -1 asks for the full output, ignoring the space that panels reserve.
        zwlr_layer_surface_v1_set_exclusive_zone(layer, -1);
        // A size of 0 lets the compositor choose, which the protocol permits only when the
        // opposite edges are both anchored.
        zwlr_layer_surface_v1_set_size(layer, 0, 0);
        // This commit carries no buffer on purpose: it asks for the first configure, which must be
        // acknowledged before a buffer may be attached.
        wl_surface_commit(surface);
        while (!c.configured && !stop)
            if (wl_display_dispatch(display) < 0) return Fail("the connection failed");
        zwlr_layer_surface_v1_ack_configure(layer, c.serial);
#else
        return Fail("this build has no layer-shell");
#endif
    } else {
        if (c.wmBase == nullptr) return Fail("the compositor has no xdg-shell");
        xdg_surface* xs = xdg_wm_base_get_xdg_surface(c.wmBase, surface);
        xdg_surface_add_listener(xs, &SurfaceListener, &c);
        xdg_toplevel* top = xdg_surface_get_toplevel(xs);
        xdg_toplevel_add_listener(top, &ToplevelListener, &c);
        xdg_toplevel_set_title(top, "bench");
        xdg_toplevel_set_fullscreen(top, c.output);
        // As with the layer surface, an empty commit starts the configure exchange.
        wl_surface_commit(surface);
        // A configure of 0x0 leaves the size to the client: the output's.
        while (!c.configured && !stop)
            if (wl_display_dispatch(display) < 0) return Fail("the connection failed");
        xdg_surface_ack_configure(xs, c.serial);
    }
    // Each dimension falls back separately, so a configure of 0x0 on a 1920x1080 mode gives
    // 1920x1080.
    const int w = c.width > 0 ? c.width : c.outputW, h = c.height > 0 ? c.height : c.outputH;
    if (w <= 0 || h <= 0) return Fail("no size for the surface");

    // Four bytes a pixel: 1920x1080 gives a stride of 7680 and a size of 8,294,400 bytes, and the
    // pool holds twice that.
    const size_t stride = static_cast<size_t>(w) * 4, size = stride * static_cast<size_t>(h);
    const int fd = memfd_create("wayland_client", MFD_CLOEXEC);
    // ftruncate extends the file with zero bytes, so both buffers start black without being
    // cleared.
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size * 2)) != 0) return Fail("no shared memory");
    void* memory = mmap(nullptr, size * 2, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) return Fail("no shared memory");
    wl_shm_pool* pool = wl_shm_create_pool(c.shm, fd, static_cast<int32_t>(size * 2));
    for (int i = 0; i < 2; ++i) {
        Buffer& b = c.buffers[i];
        b.pixels = reinterpret_cast<uint32_t*>(static_cast<char*>(memory) + size * i);
        b.buffer = wl_shm_pool_create_buffer(pool, static_cast<int32_t>(size * i), w, h, static_cast<int32_t>(stride),
                                             WL_SHM_FORMAT_XRGB8888);
        wl_buffer_add_listener(b.buffer, &BufferListener, &b);
    }
    // The buffers keep the pool's memory alive, and the mapping outlasts the descriptor, so both
    // can be let go here.
    wl_shm_pool_destroy(pool);
    close(fd);

    // The first commit shows the whole (black) buffer.
    wl_surface_attach(surface, c.buffers[0].buffer, 0, 0);
    wl_surface_damage_buffer(surface, 0, 0, w, h);
    wl_surface_commit(surface);
    c.buffers[0].busy = true;
    wl_display_flush(display);

    int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    itimerspec period = {};
    // Split because tv_nsec must stay below one second: 1500 ms becomes 1 s and 500,000,000 ns.
    period.it_interval.tv_sec = periodMs / 1000;
    period.it_interval.tv_nsec = (periodMs % 1000) * 1000000L;
    // A zero it_value would leave the timer disarmed, so the first expiry is set one period ahead.
    period.it_value = period.it_interval;
    if (timer < 0 || timerfd_settime(timer, 0, &period, nullptr) != 0) return Fail(std::strerror(errno));
    pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {timer, POLLIN, 0}};
    int x = 0;
    while (!stop) {
        while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
        // Sends the queued requests, including the last tick's commit, before sleeping; otherwise
        // the compositor might never see what the loop is waiting on.
        wl_display_flush(display);
        if (poll(fds, 2, -1) < 0) {
            // Every successful prepare_read must be paired with a read or a cancel, here and in
            // the branch below where only the timer woke the poll.
            wl_display_cancel_read(display);
            if (errno == EINTR) continue;
            return 1;
        }
        if (fds[0].revents & POLLIN) {
            if (wl_display_read_events(display) < 0) return Fail("the connection was lost");
        } else {
            wl_display_cancel_read(display);
        }
        if (fds[0].revents & (POLLERR | POLLHUP)) return Fail("the connection was lost");
        // Release and FrameDone run here, ahead of the timer check, so a tick in the same pass
        // already sees the freed buffer and the finished frame.
        if (wl_display_dispatch_pending(display) < 0) return Fail("the connection was lost");
        if ((fds[1].revents & POLLIN) == 0) continue;
        uint64_t expiries = 0;
        // Reading resets the timer's readiness, so it comes before the tests that may skip the
        // tick; otherwise poll would return at once, over and over. Several missed expiries count
        // as one tick.
        [[maybe_unused]] ssize_t n = read(timer, &expiries, sizeof expiries);
        if (c.waitingFrame) continue;
        Buffer* free = !c.buffers[0].busy ? &c.buffers[0] : !c.buffers[1].busy ? &c.buffers[1] : nullptr;
        if (free == nullptr) continue;
        // The index has no row offset, so the pixel lies in the top row, matching the damage at
        // (x, 0).
        free->pixels[x] = 0xFFFFFFu;
        wl_surface_attach(surface, free->buffer, 0, 0);
        wl_surface_damage_buffer(surface, x, 0, 1, 1);
        // The frame request belongs to the next commit, so it must precede it.
        wl_callback* frame = wl_surface_frame(surface);
        wl_callback_add_listener(frame, &FrameListener, &c);
        wl_surface_commit(surface);
        free->busy = true;
        c.waitingFrame = true;
        x = (x + 1) % w;
    }
    wl_display_disconnect(display);
    return 0;
}
