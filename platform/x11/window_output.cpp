// The events every X11 output hears (window_output.h).
//   Errors of requests on our window, its contexts or the watched window are expected once
//   that window vanished, and taken as ours; other errors are not this output's.
//   Expose: the exposed rectangles gathered (x11_requests.h: ExposedArea) while the events read
//   with them are handled, then each sent alone from the surface by a timer due at once; nothing
//   for the damage of mapping, which the first present covers, nor while a new size waits for its
//   saver window. DestroyNotify of our window or of the watched one begins closing.
//   Whether the window can be seen (display/sight.h): our window or the watched one
//   unmapped, ours fully obscured while no compositing manager runs, or the monitor off by
//   DPMS (asked every PowerCheckMs, as DPMS sends no events; only where the server has it):
//   the backend stops ticking until it can be seen again.
//   The surface is the window's size divided by the scale, at most Surface::MaxSide a side,
//   from the window's top left corner.
//   What the screen showed where the window opens (a snapshot taken before mapping) is the
//   surface's underlay: read by the first tick unless it blacks the whole surface, and shown
//   whole by the first present; the pixmap goes after the first present, or on closing.
#include "window_output.h"

#include "../host/saver_host.h"
#include "../core/scaled_copy.h"

#include <algorithm>

#ifdef COSMORIA_HAVE_XCB_DPMS
#include <xcb/dpms.h>
#endif

namespace x11 {
namespace {
// Often enough that a monitor woken by a key shows the saver at once, rarely enough to cost
// nothing.
constexpr int PowerCheckMs = 2000;
}  // namespace

Area SurfaceArea(Area device, int scale) {
    const ScaledSize size = SurfaceForDevice(device.width, device.height, scale);
    return Area{device.x, device.y, std::min(size.width, Surface::MaxSide), std::min(size.height, Surface::MaxSide)};
}

WindowOutput::WindowOutput(display::Loop& loop, xcb_connection_t* c, xcb_screen_t* screen, PixelFormat format, Area device,
                           bool freshWhole, xcb_window_t watched, int scale)
    : loop_(loop),
      c_(c),
      screen_(screen),
      format_(format),
      presenter_(c, format, SurfaceArea(device, scale), freshWhole, scale),
      watched_(watched),
      scale_(std::max(scale, 1)),
      width_(SurfaceArea(device, scale).width),
      height_(SurfaceArea(device, scale).height) {
#ifdef COSMORIA_HAVE_XCB_DPMS
    const xcb_query_extension_reply_t* dpms = xcb_get_extension_data(c_, &xcb_dpms_id);
    Reply<xcb_dpms_capable_reply_t> capable(
        dpms != nullptr && dpms->present ? xcb_dpms_capable_reply(c_, xcb_dpms_capable(c_), nullptr) : nullptr);
    if (capable != nullptr && capable->capable) {
        powerCheck_ = loop_.Start(PowerCheckMs, PowerCheckMs, [this] { CheckMonitorPower(); });
    }
#endif
}

void WindowOutput::CheckMonitorPower() {
#ifdef COSMORIA_HAVE_XCB_DPMS
    Reply<xcb_dpms_info_reply_t> info(xcb_dpms_info_reply(c_, xcb_dpms_info(c_), nullptr));
    const bool off = info != nullptr && info->state && info->power_level != XCB_DPMS_DPMS_MODE_ON;
    if (off != sight_.monitorOff) {
        sight_.monitorOff = off;
        SightChanged();
    }
#endif
}

void WindowOutput::SightChanged() {
    const bool seen = display::CanBeSeen(sight_);
    if (seen == seen_) return;
    seen_ = seen;
    Seen(seen);
}

void WindowOutput::Watch(uint8_t type, xcb_generic_event_t* event) {
    switch (type) {
        case XCB_VISIBILITY_NOTIFY: {
            auto* e = reinterpret_cast<xcb_visibility_notify_event_t*>(event);
            if (win_ == 0 || e->window != win_) return;
            sight_.obscured = e->state == XCB_VISIBILITY_FULLY_OBSCURED ? display::Obscured::Fully
                              : e->state == XCB_VISIBILITY_PARTIALLY_OBSCURED ? display::Obscured::Partly
                                                                               : display::Obscured::No;
            // A compositing manager may have started or ended since.
            if (sight_.obscured == display::Obscured::Fully) sight_.compositing = CompositingManagerRuns(c_, screen_);
            break;
        }
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY: {
            // Both events keep the window in the same place.
            auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
            const bool mapped = type == XCB_MAP_NOTIFY;
            if (win_ != 0 && e->window == win_ && e->event == win_)
                sight_.mapped = mapped;
            else if (watched_ != 0 && e->window == watched_ && e->event == watched_)
                sight_.parentMapped = mapped;
            else
                return;
            break;
        }
        default:
            return;
    }
    SightChanged();
}

WindowOutput::~WindowOutput() {
    loop_.Stop(powerCheck_);
    loop_.Stop(repaint_);
}

void WindowOutput::Started(HWND window, xcb_window_t win) {
    window_ = window;
    win_ = win;
    presenter_.Start(win_, window->surface);
}

void WindowOutput::StartFromScreen(xcb_drawable_t source, int sourceX, int sourceY, uint8_t depth, Area area) {
    if (!IsWindowObject(window_)) return;
    snapshot_ = Snapshot::Take(c_, screen_, source, sourceX, sourceY, depth, area);
    if (snapshot_ == nullptr) return;
    picture_[0] = snapshot_->pixmap();
    picture_[1] = snapshot_->gc();
    window_->surface.underlay = [this](Surface& s) {
        const bool laid = snapshot_ != nullptr && snapshot_->LayInto(s, format_, scale_);
        snapshot_.reset();
        return laid;
    };
}

void WindowOutput::Present(HWND window) {
    presenter_.Present(window->surface);
    // The first tick has read the picture or covered it: the server's copy is not needed.
    snapshot_.reset();
}

void WindowOutput::Map() {
    mapSequence_ = static_cast<uint16_t>(xcb_map_window(c_, win_).sequence);
    mapExposePending_ = true;
}

void WindowOutput::HoldExposed(bool hold) {
    holdExposed_ = hold;
    if (hold) exposed_.Clear();
}

void WindowOutput::Exposed(const xcb_expose_event_t& e) {
    const bool ofMapping = mapExposePending_ && e.sequence == mapSequence_;
    if (e.count == 0) mapExposePending_ = false;
    if (ofMapping || holdExposed_ || !IsWindowObject(window_)) return;
    const Area& area = presenter_.area();
    exposed_.Add(e.x, e.y, e.width, e.height, area.x, area.y, scale_, window_->surface.width, window_->surface.height);
    if (!exposed_.empty() && !loop_.Running(repaint_)) repaint_ = loop_.Start(0, 0, [this] { RepaintExposed(); });
}

void WindowOutput::RepaintExposed() {
    if (IsWindowObject(window_) && !holdExposed_) {
        for (const SurfaceRect& rect : exposed_.rects()) presenter_.PutArea(window_->surface, rect);
        xcb_flush(c_);
    }
    exposed_.Clear();
}

void WindowOutput::Forget() {
    loop_.Stop(repaint_);
    exposed_.Clear();
    if (IsWindowObject(window_)) window_->surface.underlay = nullptr;
    snapshot_.reset();
    presenter_.Stop();
    win_ = 0;
    window_ = nullptr;
}

void WindowOutput::DestroyOwnWindow() {
    if (win_ != 0) {
        presenter_.Stop();
        if (!windowGone_) xcb_destroy_window(c_, win_);
        xcb_flush(c_);
    }
    Forget();
}

bool WindowOutput::Input(uint8_t, xcb_generic_event_t*) { return false; }

void WindowOutput::Send(UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsWindowObject(window_)) HostSendMessage(window_, message, wParam, lParam);
}

LPARAM WindowOutput::Coordinates(int x, int y) {
    return static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x));
}

bool WindowOutput::Handle(xcb_generic_event_t* event) {
    const uint8_t kind = event->response_type & 0x7F;
    switch (kind) {
        case 0: {
            // Requests on a window that just vanished fail; that is expected, not news.
            auto* e = reinterpret_cast<xcb_generic_error_t*>(event);
            bool ours = e->resource_id != 0 &&
                        (e->resource_id == win_ || e->resource_id == watched_ || presenter_.Owns(e->resource_id));
            // The picture's copy may fail in any way (no memory for the pixmap): the surface
            // then starts black.
            const bool ofPicture = e->resource_id != 0 && (e->resource_id == picture_[0] || e->resource_id == picture_[1]);
            return ofPicture || (ours && (e->error_code == XCB_WINDOW || e->error_code == XCB_DRAWABLE ||
                                          e->error_code == XCB_G_CONTEXT || e->error_code == XCB_MATCH));
        }
        case XCB_EXPOSE: {
            auto* e = reinterpret_cast<xcb_expose_event_t*>(event);
            if (win_ == 0 || e->window != win_) return false;
            Exposed(*e);
            return true;
        }
        case XCB_DESTROY_NOTIFY: {
            auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
            const bool watchedGone = watched_ != 0 && e->window == watched_;
            const bool ownGone = win_ != 0 && e->window == win_;
            if (!watchedGone && !ownGone) return false;
            // Children go with their parent: nothing of ours is left to destroy.
            windowGone_ = true;
            presenter_.TargetGone();
            if (watchedGone) watchedGone_ = true;
            if (IsWindowObject(window_)) HostBeginClose(window_);
            return true;
        }
        default:
            Watch(kind, event);
            return Input(kind, event);
    }
}

}  // namespace x11
