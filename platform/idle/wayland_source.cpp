// The Wayland idle source (sources.h): ext_idle_notifier_v1 where the compositor offers it, else
// org_kde_kwin_idle; either tells idled and resumed on the seat, and the compositor leaves out
// the time an idle inhibitor (a film's) is held.
#include "sources.h"

#ifdef COSMORIA_HAVE_WAYLAND_IDLE
#include <wayland-client.h>

#ifdef COSMORIA_HAVE_EXT_IDLE_NOTIFY
#include <ext-idle-notify-v1-client-protocol.h>
#endif
#ifdef COSMORIA_HAVE_KDE_IDLE
#include <idle-client-protocol.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#endif

namespace idle {

#ifdef COSMORIA_HAVE_WAYLAND_IDLE
namespace {

// Keeps its own Wayland connection, asks the compositor for one idle object on one seat, and
// passes that object's two events on to edges_. Open runs once, before anything else: a registry
// roundtrip binds the globals, the idle object is made from them, and the connection joins the
// shared loop. From then on the loop reads the socket and dispatches, and the static listeners get
// back to the object through their data pointer. A broken connection ends in Lost, which stops the
// loop with status 2.
class WaylandIdle final : public Source {
public:
    WaylandIdle(display::Loop& loop, int64_t idleMs, Edges edges) : loop_(loop), idleMs_(idleMs), edges_(std::move(edges)) {}
    // Also runs after a failed Open, so each proxy may still be null. The proxies go before the
    // disconnect, which frees the display they belong to, and the descriptor is taken from the
    // loop while it is still open.
    ~WaylandIdle() override {
        if (display_ == nullptr) return;
        loop_.Unwatch(wl_display_get_fd(display_));
#ifdef COSMORIA_HAVE_EXT_IDLE_NOTIFY
        if (notification_ != nullptr) ext_idle_notification_v1_destroy(notification_);
        if (notifier_ != nullptr) ext_idle_notifier_v1_destroy(notifier_);
#endif
#ifdef COSMORIA_HAVE_KDE_IDLE
        if (timeout_ != nullptr) org_kde_kwin_idle_timeout_release(timeout_);
        if (kdeIdle_ != nullptr) org_kde_kwin_idle_destroy(kdeIdle_);
#endif
        // The seat is bound at version 1, which has no release request, so just the client's proxy
        // is destroyed.
        if (seat_ != nullptr) wl_seat_destroy(seat_);
        if (registry_ != nullptr) wl_registry_destroy(registry_);
        wl_display_disconnect(display_);
    }

    // On false, error holds the reason and whatever was already made is left for the destructor.
    // noProtocol becomes true just for a compositor without an idle protocol, not for a failed
    // connection or a missing seat.
    bool Open(std::string& error, bool& noProtocol) {
        display_ = wl_display_connect(nullptr);
        if (display_ == nullptr) {
            error = std::string("cannot connect to the Wayland compositor: ") + std::strerror(errno);
            return false;
        }
        registry_ = wl_display_get_registry(display_);
        wl_registry_add_listener(registry_, &RegistryListener, this);
        // The compositor announces its globals before it answers the roundtrip, so after this line
        // Global has filled in the seat and the idle managers, or they are not offered.
        if (wl_display_roundtrip(display_) < 0) {
            error = "the Wayland compositor went away";
            return false;
        }
        // Without an idle protocol GNOME's monitor may serve, seat or not (weston headless has none).
        if (!Offered()) {
            noProtocol = true;
            error = "this Wayland compositor tells no idle time (no ext_idle_notifier_v1 or org_kde_kwin_idle)";
            return false;
        }
        if (seat_ == nullptr) {
            error = "the Wayland compositor has no seat, so no idle time to tell";
            return false;
        }
        // Both protocols take the time as unsigned 32-bit milliseconds, so idleMs_ has to lie
        // within 0 to 4294967295, about 49.7 days. Ten minutes is 600000.
        const uint32_t ms = static_cast<uint32_t>(idleMs_);
#ifdef COSMORIA_HAVE_EXT_IDLE_NOTIFY
        if (notifier_ != nullptr) {
            notification_ = ext_idle_notifier_v1_get_idle_notification(notifier_, ms, seat_);
            ext_idle_notification_v1_add_listener(notification_, &NotificationListener, this);
        }
#endif
#ifdef COSMORIA_HAVE_KDE_IDLE
        // With both protocols offered, ext_idle_notifier_v1 has already made its notification and
        // this is skipped; otherwise each edge would be told twice.
        if (!Watching() && kdeIdle_ != nullptr) {
            timeout_ = org_kde_kwin_idle_get_idle_timeout(kdeIdle_, seat_, ms);
            org_kde_kwin_idle_timeout_add_listener(timeout_, &TimeoutListener, this);
        }
#endif
        wl_display_flush(display_);
        // The two functions bracket the poll. libwayland grants a read only while the queue is
        // empty, so the first dispatches until it is; the second must then either read or cancel.
        loop_.WatchAround(
            wl_display_get_fd(display_),
            [this]() -> short {
                while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
                wl_display_flush(display_);
                return POLLIN;
            },
            [this](short revents) {
                // A hangup or an error goes through the read too, because its failure is what
                // leads to Lost.
                if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                    if (wl_display_read_events(display_) < 0) return Lost();
                } else {
                    // Nothing arrived for us: the announced read is given up, or another reader of
                    // this display would wait for it.
                    wl_display_cancel_read(display_);
                }
                // Reading just queues the events; the listeners, and so the edges_ callbacks, run
                // from here.
                if (wl_display_dispatch_pending(display_) < 0) Lost();
            });
        return true;
    }

    // ext_idle_notifier_v1 version 1 has no such request, so with it timeout_ is null and the call
    // does nothing.
    void SimulateActivity() override {
#ifdef COSMORIA_HAVE_KDE_IDLE
        if (timeout_ != nullptr) {
            org_kde_kwin_idle_timeout_simulate_user_activity(timeout_);
            wl_display_flush(display_);
        }
#endif
    }

private:
    // Tells whether a manager was bound, which is known after the roundtrip; Watching tells
    // whether an idle object was made from one.
    bool Offered() const {
        bool offered = false;
#ifdef COSMORIA_HAVE_EXT_IDLE_NOTIFY
        offered = offered || notifier_ != nullptr;
#endif
#ifdef COSMORIA_HAVE_KDE_IDLE
        offered = offered || kdeIdle_ != nullptr;
#endif
        return offered;
    }
    bool Watching() const {
        bool watching = false;
#ifdef COSMORIA_HAVE_EXT_IDLE_NOTIFY
        watching = watching || notification_ != nullptr;
#endif
#ifdef COSMORIA_HAVE_KDE_IDLE
        watching = watching || timeout_ != nullptr;
#endif
        return watching;
    }
    // A dead connection can fail at the read and at the dispatch, in pass after pass; lost_ lets
    // the first failure through alone. The work is posted, as this runs inside the callback of the
    // very watch it removes. The posted task uses this object, which has to live until then.
    void Lost() {
        if (lost_) return;
        lost_ = true;
        loop_.Post([this] {
            loop_.Unwatch(wl_display_get_fd(display_));
            std::fprintf(stderr, "cosmoria: the Wayland compositor went away\n");
            loop_.Quit(2);
        });
    }

    // Runs once for each global announced. The first seat is kept, so input on a second seat does
    // not count.
    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
        auto* self = static_cast<WaylandIdle*>(data);
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && self->seat_ == nullptr)
            self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
#ifdef COSMORIA_HAVE_EXT_IDLE_NOTIFY
        if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0)
            self->notifier_ =
                static_cast<ext_idle_notifier_v1*>(wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
#endif
#ifdef COSMORIA_HAVE_KDE_IDLE
        if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0)
            self->kdeIdle_ =
                static_cast<org_kde_kwin_idle*>(wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
#endif
    }
    // libwayland aborts on an event whose handler is null, so the removal needs a function even
    // with nothing to do.
    static void GlobalRemove(void*, wl_registry*, uint32_t) {}
    // libwayland keeps the pointer to a listener, not a copy, so the table has static storage.
    static constexpr wl_registry_listener RegistryListener = {Global, GlobalRemove};

#ifdef COSMORIA_HAVE_EXT_IDLE_NOTIFY
    static void NotificationIdled(void* data, ext_idle_notification_v1*) { static_cast<WaylandIdle*>(data)->edges_.idle(); }
    static void NotificationResumed(void* data, ext_idle_notification_v1*) {
        static_cast<WaylandIdle*>(data)->edges_.active();
    }
    static constexpr ext_idle_notification_v1_listener NotificationListener = {NotificationIdled, NotificationResumed};
    ext_idle_notifier_v1* notifier_ = nullptr;
    ext_idle_notification_v1* notification_ = nullptr;
#endif
#ifdef COSMORIA_HAVE_KDE_IDLE
    static void TimeoutIdle(void* data, org_kde_kwin_idle_timeout*) { static_cast<WaylandIdle*>(data)->edges_.idle(); }
    static void TimeoutResumed(void* data, org_kde_kwin_idle_timeout*) {
        static_cast<WaylandIdle*>(data)->edges_.active();
    }
    static constexpr org_kde_kwin_idle_timeout_listener TimeoutListener = {TimeoutIdle, TimeoutResumed};
    org_kde_kwin_idle* kdeIdle_ = nullptr;
    org_kde_kwin_idle_timeout* timeout_ = nullptr;
#endif

    display::Loop& loop_;
    const int64_t idleMs_;
    Edges edges_;
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    bool lost_ = false;
};

}  // namespace
#endif

// Null means error says why. noProtocol then tells the caller whether another idle source is worth
// a try.
std::unique_ptr<Source> WaylandSource(display::Loop& loop, int64_t idleMs, Edges edges, std::string& error,
                                      bool& noProtocol) {
    noProtocol = false;
#ifdef COSMORIA_HAVE_WAYLAND_IDLE
    auto source = std::make_unique<WaylandIdle>(loop, idleMs, std::move(edges));
    if (!source->Open(error, noProtocol)) return nullptr;
    return source;
#else
    (void)loop, (void)idleMs, (void)edges;
    // A build without Wayland answers like a compositor without the protocol, so the caller needs
    // no case of its own.
    noProtocol = true;
    error = "this build tells no Wayland idle time (it was built without libwayland-client)";
    return nullptr;
#endif
}

}  // namespace idle
