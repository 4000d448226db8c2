// The X11 idle source (sources.h): one alarm on the server's IDLETIME counter, set to fire when
// the idle time reaches the watch's (then the session is idle) and, once it has, when the counter
// falls below where it stood (input, or XResetScreenSaver from an old player, resets it). The
// server wakes us only then.
#include "sources.h"

#ifdef COSMORIA_HAVE_XCB_SYNC
#include <xcb/sync.h>
#include <xcb/xcb.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace idle {

#ifdef COSMORIA_HAVE_XCB_SYNC
namespace {

xcb_sync_int64_t Int64(int64_t v) {
    return {static_cast<int32_t>(v >> 32), static_cast<uint32_t>(v & 0xffffffffu)};
}
int64_t Value(xcb_sync_int64_t v) { return (static_cast<int64_t>(v.hi) << 32) | v.lo; }

// xscreensaver's mark: _SCREENSAVER_VERSION on a window of its own among the root's children
// (older daemons put it on the root itself).
bool XscreensaverRuns(xcb_connection_t* c, xcb_window_t root) {
    static const char Name[] = "_SCREENSAVER_VERSION";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof Name - 1, Name), nullptr);
    if (atom == nullptr) return false;
    const xcb_atom_t a = atom->atom;
    std::free(atom);
    if (a == XCB_ATOM_NONE) return false;
    std::vector<xcb_window_t> windows{root};
    if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr)) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        windows.insert(windows.end(), children, children + xcb_query_tree_children_length(tree));
        std::free(tree);
    }
    // Asked of all at once, then the answers read.
    std::vector<xcb_get_property_cookie_t> asked;
    for (xcb_window_t w : windows) asked.push_back(xcb_get_property(c, 0, w, a, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
    bool found = false;
    for (xcb_get_property_cookie_t cookie : asked) {
        xcb_get_property_reply_t* p = xcb_get_property_reply(c, cookie, nullptr);
        found = found || (p != nullptr && p->type != XCB_ATOM_NONE);
        std::free(p);
    }
    return found;
}

class X11Idle final : public Source {
public:
    X11Idle(display::Loop& loop, int64_t idleMs, Edges edges) : loop_(loop), idleMs_(idleMs), edges_(std::move(edges)) {}
    ~X11Idle() override {
        if (c_ == nullptr) return;
        loop_.Unwatch(xcb_get_file_descriptor(c_));
        xcb_disconnect(c_);
    }

    bool Open(std::string& error) {
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_) != 0) {
            const char* name = std::getenv("DISPLAY");
            error = std::string("cannot open the X11 display ") + (name != nullptr ? name : "(DISPLAY is not set)");
            return false;
        }
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        if (screen == nullptr) {
            error = "the X11 display has no screen";
            return false;
        }
        if (XscreensaverRuns(c_, screen->root)) {
            error = "xscreensaver runs on this display and starts its savers itself: add Cosmoria to it "
                    "(cosmoria --xscreensaver-add) instead of running --idle";
            return false;
        }
        const xcb_query_extension_reply_t* sync = xcb_get_extension_data(c_, &xcb_sync_id);
        xcb_sync_initialize_reply_t* init =
            sync != nullptr && sync->present ? xcb_sync_initialize_reply(c_, xcb_sync_initialize(c_, 3, 1), nullptr)
                                             : nullptr;
        if (init == nullptr) {
            error = "the X11 server has no SYNC extension, so it tells no idle time";
            return false;
        }
        std::free(init);
        eventBase_ = sync->first_event;
        if (!FindIdleCounter()) {
            error = "the X11 server has no IDLETIME counter, so it tells no idle time";
            return false;
        }
        WarnOfTheServersSaver();
        alarm_ = xcb_generate_id(c_);
        SetAlarm(XCB_SYNC_TESTTYPE_POSITIVE_COMPARISON, idleMs_, /*create=*/true);
        xcb_flush(c_);
        loop_.Watch(xcb_get_file_descriptor(c_), [this] { Read(); });
        return xcb_connection_has_error(c_) == 0;
    }

    void SimulateActivity() override {
        xcb_force_screen_saver(c_, XCB_SCREEN_SAVER_RESET);
        xcb_flush(c_);
    }

private:
    // The server's own screen saver blanks the screen at its time whatever runs: at or before
    // the watch's, it covers the saver. Said once; the server's settings are the user's.
    void WarnOfTheServersSaver() {
        xcb_get_screen_saver_reply_t* saver = xcb_get_screen_saver_reply(c_, xcb_get_screen_saver(c_), nullptr);
        if (saver == nullptr) return;
        const int64_t timeoutMs = static_cast<int64_t>(saver->timeout) * 1000;
        if (saver->timeout != 0 && timeoutMs <= idleMs_)
            std::fprintf(stderr,
                         "cosmoria: the X server blanks the screen itself after %u s, before the saver's time "
                         "comes or with it: give it a longer time (xset s %lld 0) or none (xset s off)\n",
                         static_cast<unsigned>(saver->timeout), static_cast<long long>(idleMs_ / 1000 + 300));
        std::free(saver);
    }

    // Read by hand: each entry is a counter, its resolution, the name's length and the name,
    // padded to four bytes from the entry's start; libxcb's iterator pads from elsewhere and so
    // reads every entry after the first from the wrong place.
    bool FindIdleCounter() {
        xcb_sync_list_system_counters_reply_t* list =
            xcb_sync_list_system_counters_reply(c_, xcb_sync_list_system_counters(c_), nullptr);
        if (list == nullptr) return false;
        const auto* at = reinterpret_cast<const uint8_t*>(list + 1);
        const uint8_t* end = at + static_cast<size_t>(list->length) * 4;
        bool found = false;
        for (uint32_t k = 0; k < list->counters_len && !found; ++k) {
            constexpr size_t Head = 14;  // counter (4), resolution (8), name length (2)
            if (end - at < static_cast<ptrdiff_t>(Head)) break;
            uint32_t counter = 0;
            uint16_t length = 0;
            std::memcpy(&counter, at, 4);
            std::memcpy(&length, at + 12, 2);
            if (end - at < static_cast<ptrdiff_t>(Head + length)) break;
            if (length == 8 && std::memcmp(at + Head, "IDLETIME", 8) == 0) {
                counter_ = counter;
                found = true;
            }
            at += (Head + length + 3) & ~size_t{3};
        }
        std::free(list);
        return found;
    }

    // The alarm fires once when the counter meets the test against value, then stays inactive
    // (its delta is 0) until set again.
    void SetAlarm(uint32_t test, int64_t value, bool create = false) {
        const uint32_t mask = XCB_SYNC_CA_COUNTER | XCB_SYNC_CA_VALUE_TYPE | XCB_SYNC_CA_VALUE | XCB_SYNC_CA_TEST_TYPE |
                              XCB_SYNC_CA_DELTA | XCB_SYNC_CA_EVENTS;
        const xcb_sync_int64_t v = Int64(value), delta = Int64(0);
        const uint32_t values[] = {counter_, XCB_SYNC_VALUETYPE_ABSOLUTE, static_cast<uint32_t>(v.hi), v.lo, test,
                                   static_cast<uint32_t>(delta.hi), delta.lo, 1};
        if (create)
            xcb_sync_create_alarm(c_, alarm_, mask, values);
        else
            xcb_sync_change_alarm(c_, alarm_, mask, values);
        waitingForIdle_ = test == XCB_SYNC_TESTTYPE_POSITIVE_COMPARISON;
    }

    void Read() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            if ((event->response_type & 0x7f) == eventBase_ + XCB_SYNC_ALARM_NOTIFY) {
                auto* n = reinterpret_cast<xcb_sync_alarm_notify_event_t*>(event);
                if (n->alarm == alarm_ && n->state != XCB_SYNC_ALARMSTATE_DESTROYED) Fired(Value(n->counter_value));
            }
            std::free(event);
        }
        if (xcb_connection_has_error(c_) != 0) {
            loop_.Unwatch(xcb_get_file_descriptor(c_));
            std::fprintf(stderr, "cosmoria: the X11 display went away\n");
            loop_.Quit(2);
            return;
        }
        xcb_flush(c_);
    }

    void Fired(int64_t counter) {
        if (waitingForIdle_) {
            // Input from now on brings the counter below where it stands.
            SetAlarm(XCB_SYNC_TESTTYPE_NEGATIVE_COMPARISON, counter > 0 ? counter - 1 : 0);
            edges_.idle();
        } else {
            SetAlarm(XCB_SYNC_TESTTYPE_POSITIVE_COMPARISON, idleMs_);
            edges_.active();
        }
    }

    display::Loop& loop_;
    const int64_t idleMs_;
    Edges edges_;
    xcb_connection_t* c_ = nullptr;
    xcb_sync_counter_t counter_ = 0;
    xcb_sync_alarm_t alarm_ = 0;
    uint8_t eventBase_ = 0;
    bool waitingForIdle_ = true;
};

}  // namespace
#endif

std::unique_ptr<Source> X11Source(display::Loop& loop, int64_t idleMs, Edges edges, std::string& error) {
#ifdef COSMORIA_HAVE_XCB_SYNC
    auto source = std::make_unique<X11Idle>(loop, idleMs, std::move(edges));
    if (!source->Open(error)) return nullptr;
    return source;
#else
    (void)loop, (void)idleMs, (void)edges;
    error = "this build tells no X11 idle time (it was built without libxcb-sync)";
    return nullptr;
#endif
}

}  // namespace idle
