// The watch on D-Bus (bus.h), through sd-bus (display/sd_bus_calls.h).
#include "bus.h"

#include "../display/sd_bus_calls.h"

#ifdef COSMORIA_HAVE_SD_BUS
#include <cstdio>
#include <map>
#include <poll.h>
#include <vector>
#endif

namespace idle {

#ifdef COSMORIA_HAVE_SD_BUS
namespace {

constexpr uint64_t CallTimeoutUs = 1000 * 1000;
// A peer may hold this many inhibitions at once, and all of them together this many: a player
// needs one or two; a peer that asks for more is stopped before it can grow the watch.
constexpr size_t CookiesPerPeer = 16;
constexpr size_t CookiesInAll = 256;
const char* const ScreenSaverName = "org.freedesktop.ScreenSaver";

// sd-bus's calls, set as the buses are opened: everything below lives on a connection made
// through them, so it finds them set.
const display::SdBus* sd = nullptr;

// One bus connection read on the loop: processed whenever it can be read, and after each call
// that waited for an answer (messages read meanwhile are queued, with nothing on the socket to
// wake the loop).
class Connection {
public:
    Connection(display::Loop& loop, sd_bus* bus) : loop_(loop), bus_(bus) {
        fd_ = sd->get_fd(bus_);
        loop_.WatchAround(
            fd_,
            [this] {
                const int events = sd->get_events(bus_);
                return static_cast<short>(events > 0 ? events : POLLIN);
            },
            [this](short revents) {
                if (revents != 0) Process();
            });
    }
    ~Connection() {
        loop_.Unwatch(fd_);
        sd->flush_close_unref(bus_);
    }
    sd_bus* get() const { return bus_; }

    void Process() {
        int r;
        while ((r = sd->process(bus_, nullptr)) > 0) {
        }
        if (r < 0 && !lost_) {
            // The session's bus gone: what it told is told no more; the display's idle time goes on.
            lost_ = true;
            loop_.Post([this] { loop_.Unwatch(fd_); });
        }
    }
    void Post(std::function<void()> call) { loop_.Post(std::move(call)); }
    // After a call that waited: what came meanwhile is processed once the current call is over.
    void ProcessLater() {
        loop_.Post([this] {
            if (!lost_) Process();
        });
    }

    // A property or method's one value; false when there is no answer (no owner, no such thing).
    bool CallBool(const char* dest, const char* path, const char* iface, const char* method, const char* types,
                  bool& value, uint32_t arg = 0) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        sd_bus_message* call = nullptr;
        int r = sd->message_new_method_call(bus_, &call, dest, path, iface, method);
        if (r >= 0 && types[0] != '\0') r = sd->message_append(call, types, arg);
        if (r >= 0) r = sd->message_set_auto_start(call, 0);
        if (r >= 0) r = sd->call(bus_, call, CallTimeoutUs, &error, &reply);
        int b = 0;
        if (r >= 0) r = sd->message_read(reply, "b", &b);
        sd->message_unref(call);
        sd->message_unref(reply);
        sd->error_free(&error);
        ProcessLater();
        value = b != 0;
        return r >= 0;
    }
    bool PropertyBool(const char* dest, const char* path, const char* iface, const char* name, bool& value) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        int b = 0;
        const int r = sd->get_property_trivial(bus_, dest, path, iface, name, &error, 'b', &b);
        sd->error_free(&error);
        ProcessLater();
        value = b != 0;
        return r >= 0;
    }
    bool NameOwned(const char* name) {
        bool owned = false;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        int has = 0;
        if (sd->call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                            "NameHasOwner", &error, &reply, "s", name) >= 0 &&
            sd->message_read(reply, "b", &has) >= 0)
            owned = has != 0;
        sd->message_unref(reply);
        sd->error_free(&error);
        ProcessLater();
        return owned;
    }

private:
    display::Loop& loop_;
    sd_bus* bus_;
    int fd_ = -1;
    bool lost_ = false;
};

// org.freedesktop.ScreenSaver served: Inhibit and UnInhibit with cookies, each inhibition ending
// when its caller leaves the bus; SimulateUserActivity; GetActive.
class ScreenSaverService {
public:
    ScreenSaverService(std::function<void()> changed, std::function<void()> activity, std::function<bool()> active)
        : changed_(std::move(changed)), activity_(std::move(activity)), active_(std::move(active)) {}
    ~ScreenSaverService() {
        for (auto& [cookie, held] : held_) sd->track_unref(held.track);
        for (sd_bus_slot* slot : slots_) sd->slot_unref(slot);
    }

    // False where another program owns the name (or the bus refused it).
    bool Serve(sd_bus* bus) {
        // SD_BUS_VTABLE_START points at the library's mark of the vtables' format: here the
        // loaded library's, as the program links none. The table is made once, on the first serve.
        const unsigned& sd_bus_object_vtable_format = *sd->object_vtable_format;
        static const sd_bus_vtable Vtable[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("Inhibit", "ss", "u", Inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD("UnInhibit", "u", "", UnInhibit, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD("SimulateUserActivity", "", "", Simulate, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD("GetActive", "", "b", GetActive, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_VTABLE_END};
        for (const char* path : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"}) {
            sd_bus_slot* slot = nullptr;
            if (sd->add_object_vtable(bus, &slot, path, ScreenSaverName, Vtable, this) < 0) return false;
            slots_.push_back(slot);
        }
        bus_ = bus;
        // A desktop's own service that starts after the watch may take the name over: the
        // inhibitions already held here stay honoured, new ones go to it.
        return sd->request_name(bus, ScreenSaverName, SD_BUS_NAME_ALLOW_REPLACEMENT) >= 0;
    }
    bool Held() const { return !held_.empty(); }

private:
    struct Inhibition {
        std::string peer;
        sd_bus_track* track;
    };

    static int Inhibit(sd_bus_message* m, void* data, sd_bus_error* error) {
        auto* self = static_cast<ScreenSaverService*>(data);
        const char* application = nullptr;
        const char* reason = nullptr;
        int r = sd->message_read(m, "ss", &application, &reason);
        if (r < 0) return r;
        const std::string peer = sd->message_get_sender(m) != nullptr ? sd->message_get_sender(m) : "";
        size_t ofPeer = 0;
        for (const auto& [cookie, held] : self->held_) ofPeer += held.peer == peer;
        if (ofPeer >= CookiesPerPeer || self->held_.size() >= CookiesInAll)
            return sd->error_set(error, SD_BUS_ERROR_LIMITS_EXCEEDED, "too many inhibitions");
        const uint32_t cookie = self->next_++;
        if (self->next_ == 0) self->next_ = 1;
        sd_bus_track* track = nullptr;
        r = sd->track_new(self->bus_, &track, Gone, self);
        if (r >= 0) r = sd->track_add_sender(track, m);
        if (r < 0) {
            sd->track_unref(track);
            return r;
        }
        self->held_[cookie] = {peer, track};
        self->changed_();
        return sd->reply_method_return(m, "u", cookie);
    }
    static int UnInhibit(sd_bus_message* m, void* data, sd_bus_error*) {
        auto* self = static_cast<ScreenSaverService*>(data);
        uint32_t cookie = 0;
        const int r = sd->message_read(m, "u", &cookie);
        if (r < 0) return r;
        // Only the peer that took an inhibition may end it.
        auto it = self->held_.find(cookie);
        const char* sender = sd->message_get_sender(m);
        if (it != self->held_.end() && sender != nullptr && it->second.peer == sender) {
            sd->track_unref(it->second.track);
            self->held_.erase(it);
            self->changed_();
        }
        return sd->reply_method_return(m, "");
    }
    static int Simulate(sd_bus_message* m, void* data, sd_bus_error*) {
        static_cast<ScreenSaverService*>(data)->activity_();
        return sd->reply_method_return(m, "");
    }
    static int GetActive(sd_bus_message* m, void* data, sd_bus_error*) {
        return sd->reply_method_return(m, "b", static_cast<int>(static_cast<ScreenSaverService*>(data)->active_()));
    }
    // A peer that held an inhibition left the bus: each of its inhibitions ends.
    static int Gone(sd_bus_track* track, void* data) {
        auto* self = static_cast<ScreenSaverService*>(data);
        for (auto it = self->held_.begin(); it != self->held_.end();) {
            if (it->second.track == track) {
                sd->track_unref(it->second.track);
                it = self->held_.erase(it);
            } else {
                ++it;
            }
        }
        self->changed_();
        return 0;
    }

    std::function<void()> changed_, activity_;
    std::function<bool()> active_;
    sd_bus* bus_ = nullptr;
    std::map<uint32_t, Inhibition> held_;
    uint32_t next_ = 1;
    std::vector<sd_bus_slot*> slots_;
};

// GNOME's idle monitor: an idle watch of the watch's time, and once it fired a user-active watch
// (mutter removes those once they fire).
class GnomeIdle final : public Source {
public:
    GnomeIdle(Connection& bus, int64_t idleMs, Edges edges) : bus_(bus), idleMs_(idleMs), edges_(std::move(edges)) {}
    ~GnomeIdle() override { sd->slot_unref(match_); }

    bool Start(std::string& error) {
        if (sd->match_signal(bus_.get(), &match_, "org.gnome.Mutter.IdleMonitor", Path, Interface, "WatchFired",
                             Fired, this) < 0 ||
            !Add("AddIdleWatch", true, idleWatch_)) {
            error = "this Wayland compositor tells no idle time (no ext_idle_notifier_v1, no org_kde_kwin_idle, "
                    "no org.gnome.Mutter.IdleMonitor on the session bus)";
            return false;
        }
        return true;
    }

private:
    static constexpr const char* Path = "/org/gnome/Mutter/IdleMonitor/Core";
    static constexpr const char* Interface = "org.gnome.Mutter.IdleMonitor";

    bool Add(const char* method, bool withTime, uint32_t& id) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        const int r = withTime ? sd->call_method(bus_.get(), "org.gnome.Mutter.IdleMonitor", Path, Interface,
                                                 method, &error, &reply, "t", static_cast<uint64_t>(idleMs_))
                               : sd->call_method(bus_.get(), "org.gnome.Mutter.IdleMonitor", Path, Interface,
                                                 method, &error, &reply, "");
        const bool ok = r >= 0 && sd->message_read(reply, "u", &id) >= 0;
        sd->message_unref(reply);
        sd->error_free(&error);
        bus_.ProcessLater();
        return ok;
    }
    bool IdleTime(uint64_t& ms) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        const bool ok = sd->call_method(bus_.get(), "org.gnome.Mutter.IdleMonitor", Path, Interface, "GetIdletime",
                                        &error, &reply, "") >= 0 &&
                        sd->message_read(reply, "t", &ms) >= 0;
        sd->message_unref(reply);
        sd->error_free(&error);
        bus_.ProcessLater();
        return ok;
    }
    static int Fired(sd_bus_message* m, void* data, sd_bus_error*) {
        auto* self = static_cast<GnomeIdle*>(data);
        uint32_t id = 0;
        if (sd->message_read(m, "u", &id) < 0) return 0;
        if (id == self->idleWatch_) {
            // After the handler: a call that waits is no part of one.
            self->bus_.Post([self] {
                uint32_t active = 0;
                if (self->Add("AddUserActiveWatch", false, active)) self->activeWatch_ = active;
                // Input between the idle watch's firing and the active watch's start would fire
                // no active watch: the session is idle only if its idle time still says so.
                uint64_t idleTime = 0;
                if (self->IdleTime(idleTime) && idleTime < static_cast<uint64_t>(self->idleMs_)) return;
                self->edges_.idle();
            });
        } else if (id == self->activeWatch_ && id != 0) {
            self->activeWatch_ = 0;
            self->edges_.active();
        }
        return 0;
    }

    Connection& bus_;
    const int64_t idleMs_;
    Edges edges_;
    sd_bus_slot* match_ = nullptr;
    uint32_t idleWatch_ = 0;
    uint32_t activeWatch_ = 0;
};

class SdBuses final : public Buses {
public:
    explicit SdBuses(display::Loop& loop) : loop_(loop) {
        // Without libsystemd, or without one of its calls, neither bus: as where none can be
        // reached, the watch goes on the display's idle time alone.
        sd = display::LoadedSdBus();
        if (sd == nullptr) return;
        sd_bus* bus = nullptr;
        if (sd->open_user(&bus) >= 0) session_ = std::make_unique<Connection>(loop, bus);
        bus = nullptr;
        if (sd->open_system(&bus) >= 0) system_ = std::make_unique<Connection>(loop, bus);
    }
    ~SdBuses() override {
        for (sd_bus_slot* slot : slots_) sd->slot_unref(slot);
        service_.reset();
    }

    std::string SaverDaemon() override {
        if (!session_) return {};
        for (const char* name : {"org.mate.ScreenSaver", "org.xfce.ScreenSaver"})
            if (session_->NameOwned(name)) return name;
        return {};
    }

    void WatchInhibitions(std::function<void(bool)> held, std::function<void()> activity,
                          std::function<bool()> active) override {
        held_ = std::move(held);
        if (!session_) return;
        service_ = std::make_unique<ScreenSaverService>([this] { Tell(); }, std::move(activity), std::move(active));
        serving_ = service_->Serve(session_->get());
        if (!serving_) service_.reset();
        // GNOME's session manager and the power manager keep inhibitions of their own (where
        // another program owns org.freedesktop.ScreenSaver, it hands them there): read when they
        // change, never polled.
        Match(session_->get(), "org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager",
              "InhibitorAdded");
        Match(session_->get(), "org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager",
              "InhibitorRemoved");
        Match(session_->get(), "org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
              "org.freedesktop.PowerManagement.Inhibit", "HasInhibitChanged");
        Tell();
    }

    void WatchLock(std::function<void(bool)> locked) override {
        locked_ = std::move(locked);
        if (system_) {
            sd_bus_slot* slot = nullptr;
            if (sd->match_signal(system_->get(), &slot, "org.freedesktop.login1", nullptr,
                                 "org.freedesktop.DBus.Properties", "PropertiesChanged", LockChanged, this) >= 0)
                slots_.push_back(slot);
        }
        if (session_) {
            sd_bus_slot* slot = nullptr;
            if (sd->match_signal(session_->get(), &slot, "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver",
                                 "org.gnome.ScreenSaver", "ActiveChanged", LockChanged, this) >= 0)
                slots_.push_back(slot);
        }
        TellLock();
    }

    std::unique_ptr<Source> GnomeSource(int64_t idleMs, Edges edges, std::string& error) override {
        if (!session_) {
            error = "this Wayland compositor tells no idle time (no ext_idle_notifier_v1 or org_kde_kwin_idle), "
                    "and there is no session bus to ask GNOME's idle monitor";
            return nullptr;
        }
        auto source = std::make_unique<GnomeIdle>(*session_, idleMs, std::move(edges));
        if (!source->Start(error)) return nullptr;
        return source;
    }

    bool Serving() const override { return serving_; }

private:
    void Match(sd_bus* bus, const char* sender, const char* path, const char* iface, const char* member) {
        sd_bus_slot* slot = nullptr;
        if (sd->match_signal(bus, &slot, sender, path, iface, member, InhibitionChanged, this) >= 0)
            slots_.push_back(slot);
    }
    static int InhibitionChanged(sd_bus_message*, void* data, sd_bus_error*) {
        auto* self = static_cast<SdBuses*>(data);
        // Read after the handler: a call that waits is no part of one.
        self->loop_.Post([self] { self->Tell(); });
        return 0;
    }
    static int LockChanged(sd_bus_message*, void* data, sd_bus_error*) {
        auto* self = static_cast<SdBuses*>(data);
        self->loop_.Post([self] { self->TellLock(); });
        return 0;
    }

    // Idle inhibitions anywhere: ours, GNOME's session manager's (its flag 8: idle), the power
    // manager's.
    void Tell() {
        bool held = service_ && service_->Held();
        bool value = false;
        if (!held && session_ &&
            session_->CallBool("org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager",
                               "IsInhibited", "u", value, 8))
            held = value;
        if (!held && session_ &&
            session_->CallBool("org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
                               "org.freedesktop.PowerManagement.Inhibit", "HasInhibit", "", value))
            held = value;
        if (held_) held_(held);
    }
    // A lock screen: logind's LockedHint of this session (the user's graphical one when the watch
    // runs outside any, as a user service does), GNOME's screen shield.
    void TellLock() {
        bool locked = false, value = false;
        if (system_ && system_->PropertyBool("org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
                                             "org.freedesktop.login1.Session", "LockedHint", value))
            locked = value;
        if (!locked && session_ &&
            session_->CallBool("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "GetActive",
                               "", value))
            locked = value;
        if (locked_) locked_(locked);
    }

    display::Loop& loop_;
    std::unique_ptr<Connection> session_, system_;
    std::unique_ptr<ScreenSaverService> service_;
    bool serving_ = false;
    std::vector<sd_bus_slot*> slots_;
    std::function<void(bool)> held_, locked_;
};

}  // namespace

std::unique_ptr<Buses> Buses::Open(display::Loop& loop) { return std::make_unique<SdBuses>(loop); }

#else

namespace {
class NoBuses final : public Buses {
public:
    std::string SaverDaemon() override { return {}; }
    void WatchInhibitions(std::function<void(bool)>, std::function<void()>, std::function<bool()>) override {}
    void WatchLock(std::function<void(bool)>) override {}
    std::unique_ptr<Source> GnomeSource(int64_t, Edges, std::string& error) override {
        error = "this Wayland compositor tells no idle time (no ext_idle_notifier_v1 or org_kde_kwin_idle), and "
                "this build cannot ask GNOME's idle monitor (it was built without libsystemd)";
        return nullptr;
    }
    bool Serving() const override { return false; }
};
}  // namespace

std::unique_ptr<Buses> Buses::Open(display::Loop&) { return std::make_unique<NoBuses>(); }

#endif

}  // namespace idle
