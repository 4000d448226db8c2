// What a film player does on Wayland, for the idle watch's cases: a small toplevel, shown, with an
// idle inhibitor (zwp_idle_inhibit_manager_v1) on its surface, held until the client is ended.
// Says "inhibiting" once the compositor has drawn the surface with the inhibitor on it (its first
// frame done); one line and status 1 when the compositor lacks something it needs.
#define _GNU_SOURCE
#include <idle-inhibit-unstable-v1-client-protocol.h>
#include <xdg-shell-client-protocol.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

// Runs one straight sequence in main: bind the globals, fill a buffer, give the surface its
// toplevel role, wait for a configure, then commit the buffer and wait for the frame callback. The
// listeners run only inside main's roundtrip and dispatch calls, on the same thread, and report
// back through the static variables below. Each wait therefore dispatches until its flag is set or
// the connection fails.
enum { Size = 64 };

static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct xdg_wm_base* wm_base;
static struct zwp_idle_inhibit_manager_v1* inhibit_manager;
static int configured, drawn;

// Binds version 1, which any advertised global supports. A global that is not offered leaves its
// pointer null, which main tests after the roundtrip.
static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    (void)data, (void)version;
    if (strcmp(interface, wl_compositor_interface.name) == 0)
        compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 1);
    else if (strcmp(interface, wl_shm_interface.name) == 0)
        shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
    else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
        wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
    else if (strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0)
        inhibit_manager = wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1);
}
// Removals are ignored, but the entry must exist: libwayland aborts when an event meets a null
// listener function.
static void global_remove(void* data, struct wl_registry* registry, uint32_t name) { (void)data, (void)registry, (void)name; }
static const struct wl_registry_listener registry_listener = {global, global_remove};

static void ping(void* data, struct xdg_wm_base* base, uint32_t serial) { (void)data, xdg_wm_base_pong(base, serial); }
static const struct xdg_wm_base_listener wm_base_listener = {ping};

// The acknowledgement has to precede the commit that first attaches a buffer, so it is sent before
// main's wait is released.
static void surface_configure(void* data, struct xdg_surface* surface, uint32_t serial) {
    (void)data;
    xdg_surface_ack_configure(surface, serial);
    configured = 1;
}
static const struct xdg_surface_listener surface_listener = {surface_configure};

// A frame callback fires once, so its proxy is destroyed here.
static void frame_done(void* data, struct wl_callback* callback, uint32_t time) {
    (void)data, (void)time;
    wl_callback_destroy(callback);
    drawn = 1;
}
static const struct wl_callback_listener frame_listener = {frame_done};

static int fail(const char* what) {
    fprintf(stderr, "idle_inhibitor: %s\n", what);
    return 1;
}

int main(void) {
    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL) return fail("cannot connect to the Wayland compositor");
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    // The registry's initial announcements arrive before the roundtrip's reply, so a pointer still
    // null afterwards means the compositor lacks that interface.
    wl_display_roundtrip(display);
    if (compositor == NULL || shm == NULL || wm_base == NULL) return fail("no wl_compositor, wl_shm or xdg_wm_base");
    if (inhibit_manager == NULL) return fail("no zwp_idle_inhibit_manager_v1");
    xdg_wm_base_add_listener(wm_base, &wm_base_listener, NULL);

    // A grey buffer: something to show, so that the surface is visible.
    const int stride = Size * 4, bytes = stride * Size;
    // The new file is empty; ftruncate gives it 64 * 4 * 64 = 16384 bytes before it is mapped.
    const int fd = memfd_create("idle_inhibitor", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, bytes) != 0) return fail("no shared memory for a buffer");
    void* pixels = mmap(NULL, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) return fail("no shared memory for a buffer");
    memset(pixels, 0x80, bytes);
    struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, bytes);
    struct wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, Size, Size, stride, WL_SHM_FORMAT_XRGB8888);

    struct wl_surface* surface = wl_compositor_create_surface(compositor);
    struct xdg_surface* xdg = xdg_wm_base_get_xdg_surface(wm_base, surface);
    xdg_surface_add_listener(xdg, &surface_listener, NULL);
    struct xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdg);
    xdg_toplevel_set_title(toplevel, "idle_inhibitor");
    // This commit carries no buffer: it asks for the first configure, and attaching one earlier is
    // a protocol error.
    wl_surface_commit(surface);
    while (!configured)
        if (wl_display_dispatch(display) < 0) return fail("the compositor went away");

    // Created before the buffer is committed, so the surface already has its inhibitor when it
    // first appears.
    zwp_idle_inhibit_manager_v1_create_inhibitor(inhibit_manager, surface);
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage(surface, 0, 0, Size, Size);
    // The frame request belongs to the next commit, so it must come before it.
    wl_callback_add_listener(wl_surface_frame(surface), &frame_listener, NULL);
    wl_surface_commit(surface);
    while (!drawn)
        if (wl_display_dispatch(display) < 0) return fail("the compositor went away");
    printf("inhibiting\n");
    // Stdout into a pipe is fully buffered, and the loop below would otherwise hold the line back.
    fflush(stdout);
    // Held until the client is ended.
    while (wl_display_dispatch(display) >= 0) {
    }
    // Reached only when dispatching fails, so a lost connection gives status 1 even after the
    // success line.
    return fail("the compositor went away");
}
