// The saver on an X11 screen. The native window is our own X window on Qt's xcb connection:
// Qt neither paints it nor keeps a backing store for it, so nothing but our requests reaches
// the screen, and everything is in device pixels (one star is one physical pixel, also on a
// scaled screen). Its events reach us through a native event filter.
//   Full screen: one override-redirect window over the union of all monitors, black from the
//     first moment, pointer hidden, keyboard and pointer grabbed (retried while another client
//     holds them), raised again whenever something covers it. Keys, buttons 1 to 3 and moves
//     go to the program as WM_KEYDOWN, WM_xBUTTONDOWN and WM_MOUSEMOVE in client coordinates.
//   Preview: a child filling the parent's area at creation; its input goes to the parent, so
//     it never closes on input. The parent's DestroyNotify begins closing. A monitor's scene
//     under the full-screen parent (display_monitors.cpp) is such a child of its window.
//   Root (the desktop background): drawn on the root window itself within one monitor's
//     rectangle, clipped by the windows above it; no window of ours, no input, no grab. Every
//     Expose of the root draws it again; closing gives the area back to the root's background.
//   Presenting: the changed pixels, grouped by final colour as the surface tallied them while
//     the tick drew, as point requests through one graphics context per colour. A surface
//     new or wholly blacked sends only what was drawn since (the window's background is
//     black: cleared first unless it still shows nothing but that); on the root, whose
//     background is not ours, such a surface is put whole. The whole image, in strips within
//     the request size, after any other fill, past the list's capacity and on an Expose,
//     except the one of mapping the window, which the first present covers.
// Left out: visuals other than 24- and 32-bit TrueColor (refused with a message).
#include "../display/display.h"
#include "display_check.h"

#include "../display/display_batches.h"
#include "../host/saver_host.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace display {
namespace {

xcb_connection_t* QtConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_screen_t* ScreenWithRoot(xcb_connection_t* c, xcb_window_t root) {
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it))
        if (it.data->root == root) return it.data;
    return nullptr;
}

// The visual's masks and the pixmap format of its depth.
PixelFormat FormatOf(xcb_connection_t* c, xcb_screen_t* screen, xcb_visualid_t visual, uint8_t depth) {
    PixelFormat f;
    f.depth = depth;
    const xcb_setup_t* setup = xcb_get_setup(c);
    f.imageMsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    for (auto fit = xcb_setup_pixmap_formats_iterator(setup); fit.rem; xcb_format_next(&fit))
        if (fit.data->depth == depth && fit.data->scanline_pad == 32) f.bitsPerPixel = fit.data->bits_per_pixel;
    for (auto dit = xcb_screen_allowed_depths_iterator(screen); dit.rem; xcb_depth_next(&dit)) {
        if (dit.data->depth != depth) continue;
        for (auto vit = xcb_depth_visuals_iterator(dit.data); vit.rem; xcb_visualtype_next(&vit)) {
            if (vit.data->visual_id != visual) continue;
            f.trueColor = vit.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR;
            f.redMask = vit.data->red_mask;
            f.greenMask = vit.data->green_mask;
            f.blueMask = vit.data->blue_mask;
        }
    }
    return f;
}

std::string HexId(uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", id);
    return text;
}

void SetName(xcb_connection_t* c, xcb_window_t window, const char* name) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(std::strlen(name)), name);
    static const char wmClass[] = "cosmoria\0Cosmoria";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass,
                        wmClass);
}

// Larger requests would only make the conversion buffer bigger and hold the server longer.
constexpr uint32_t RequestWordsCap = 1u << 18;

// A context per colour spares a foreground change per colour and frame; a program drawing in
// more colours than this shares one context for the rest.
constexpr size_t ColourContextsCap = 1024;

class X11Output final : public Output, public QAbstractNativeEventFilter {
public:
    X11Output(xcb_connection_t* c, xcb_screen_t* screen, bool fullScreen, xcb_window_t parent, QRect area,
              PixelFormat format, xcb_visualid_t visual, bool onRoot = false)
        : c_(c), screen_(screen), fullScreen_(fullScreen), onRoot_(onRoot), parent_(parent), area_(area),
          format_(format), visual_(visual) {
        maxWords_ = std::min<uint32_t>(xcb_get_maximum_request_length(c_), RequestWordsCap);
        strips_ = PutImageStrips(area_.width(), area_.height(), maxWords_);
        qGuiApp->installNativeEventFilter(this);
        if (!fullScreen_ && !onRoot_) {
            // Our own interest in the parent: its destruction ends the preview.
            uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(c_, parent_, XCB_CW_EVENT_MASK, &mask);
            xcb_flush(c_);
        }
    }
    ~X11Output() override {
        Close();
        if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
    }

    int ClientWidth() const override { return area_.width(); }
    int ClientHeight() const override { return area_.height(); }

    bool Show(HWND window, std::string& error) override {
        window_ = window;
        if (onRoot_) return ShowOnRoot();
        if (!fullScreen_) {
            // The parent may have gone while the saver window was being created.
            xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, parent_), nullptr);
            if (g == nullptr || parentGone_) {
                std::free(g);
                parentGone_ = true;
                error = "the window " + HexId(parent_) + " went away";
                return false;
            }
            std::free(g);
        }
        const uint32_t black = format_.Convert(0);
        win_ = xcb_generate_id(c_);
        if (fullScreen_) {
            xcb_pixmap_t empty = xcb_generate_id(c_);
            xcb_create_pixmap(c_, 1, empty, screen_->root, 1, 1);
            cursor_ = xcb_generate_id(c_);
            xcb_create_cursor(c_, cursor_, empty, empty, 0, 0, 0, 0, 0, 0, 0, 0);
            xcb_free_pixmap(c_, empty);
            uint32_t values[] = {black, 1,
                                 XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS |
                                     XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_VISIBILITY_CHANGE |
                                     XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                                 cursor_};
            xcb_create_window(c_, screen_->root_depth, win_, screen_->root, static_cast<int16_t>(area_.x()),
                              static_cast<int16_t>(area_.y()), static_cast<uint16_t>(area_.width()),
                              static_cast<uint16_t>(area_.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual_,
                              XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | XCB_CW_CURSOR, values);
            SetName(c_, win_, "Cosmoria");
        } else {
            uint32_t values[] = {black, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
            xcb_create_window(c_, XCB_COPY_FROM_PARENT, win_, parent_, 0, 0, static_cast<uint16_t>(area_.width()),
                              static_cast<uint16_t>(area_.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                              XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
            SetName(c_, win_, "Cosmoria preview");
        }
        gc_ = xcb_generate_id(c_);
        uint32_t gcValues[] = {black, 0};
        xcb_create_gc(c_, gc_, win_, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, gcValues);
        foreground_ = 0;
        window->surface.TallyColours();
        // Mapped, the window shows its black background; its Expose carries this request's
        // number. The first present draws all there is on that black.
        mapSequence_ = static_cast<uint16_t>(xcb_map_window(c_, win_).sequence);
        mapExposePending_ = true;
        showsOnlyBlack_ = true;
        if (fullScreen_) {
            uint32_t above = XCB_STACK_MODE_ABOVE;
            xcb_configure_window(c_, win_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
            // Moves count from where the pointer is now, not from the first move event.
            xcb_query_pointer_reply_t* p = xcb_query_pointer_reply(c_, xcb_query_pointer(c_, screen_->root), nullptr);
            if (p != nullptr) {
                SetPointerOrigin(p->root_x - area_.x(), p->root_y - area_.y());
                std::free(p);
            }
            Grab();
        }
        xcb_flush(c_);
        return true;
    }

    void Present(HWND window) override {
        Surface& s = window->surface;
        if (win_ != 0 && !windowGone_) {
            // The root's own background shows under a fresh surface: black it with the stars.
            if (s.wholeChanged && (!s.fromBlack || onRoot_)) {
                PutWhole(s);
            } else {
                if (s.wholeChanged && !showsOnlyBlack_) xcb_clear_area(c_, 0, win_, 0, 0, 0, 0);
                if (!s.changed.empty()) PutChanged(s);
            }
            showsOnlyBlack_ = false;
            xcb_flush(c_);
        }
        s.ClearChanges();
    }

    void Close() override {
        grabRetry_.stop();
        if (win_ != 0 && onRoot_) {
            xcb_free_gc(c_, gc_);
            for (const auto& [rgb, gc] : colourContexts_) xcb_free_gc(c_, gc);
            uint32_t mask = rootMask_;
            xcb_change_window_attributes(c_, win_, XCB_CW_EVENT_MASK, &mask);
            xcb_clear_area(c_, 0, win_, static_cast<int16_t>(area_.x()), static_cast<int16_t>(area_.y()),
                           static_cast<uint16_t>(area_.width()), static_cast<uint16_t>(area_.height()));
            xcb_flush(c_);
        } else if (win_ != 0) {
            if (fullScreen_) {
                xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
                xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
            }
            xcb_free_gc(c_, gc_);
            for (const auto& [rgb, gc] : colourContexts_) xcb_free_gc(c_, gc);
            if (!windowGone_) xcb_destroy_window(c_, win_);
            if (cursor_ != 0) xcb_free_cursor(c_, cursor_);
            xcb_flush(c_);
        }
        win_ = 0;
        gc_ = 0;
        colourContexts_.clear();
        cursor_ = 0;
        window_ = nullptr;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7F) {
            case 0: {
                // Requests on a window that just vanished fail; that is expected, not news.
                auto* e = reinterpret_cast<xcb_generic_error_t*>(event);
                bool ours = e->resource_id != 0 && (e->resource_id == win_ || e->resource_id == gc_ ||
                                                    e->resource_id == parent_ || IsColourContext(e->resource_id));
                return ours && (e->error_code == XCB_WINDOW || e->error_code == XCB_DRAWABLE ||
                                e->error_code == XCB_G_CONTEXT || e->error_code == XCB_MATCH);
            }
            case XCB_EXPOSE: {
                auto* e = reinterpret_cast<xcb_expose_event_t*>(event);
                if (win_ == 0 || e->window != win_) return false;
                if (e->count != 0) return true;
                // The damage of mapping came before any present, and the first present draws
                // everything: nothing to repeat.
                const bool ofMapping = mapExposePending_ && e->sequence == mapSequence_;
                mapExposePending_ = false;
                if (!ofMapping && IsWindowObject(window_)) {
                    PutWhole(window_->surface);
                    xcb_flush(c_);
                }
                return true;
            }
            case XCB_DESTROY_NOTIFY: {
                auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
                bool parentGone = !fullScreen_ && e->window == parent_;
                bool ownGone = win_ != 0 && e->window == win_;
                if (!parentGone && !ownGone) return false;
                // Children go with their parent: nothing of ours is left to destroy.
                windowGone_ = true;
                if (parentGone) parentGone_ = true;
                if (IsWindowObject(window_)) HostBeginClose(window_);
                return true;
            }
            case XCB_VISIBILITY_NOTIFY: {
                auto* e = reinterpret_cast<xcb_visibility_notify_event_t*>(event);
                if (win_ == 0 || e->window != win_) return false;
                if (e->state != XCB_VISIBILITY_UNOBSCURED) {
                    uint32_t above = XCB_STACK_MODE_ABOVE;
                    xcb_configure_window(c_, win_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
                    xcb_flush(c_);
                }
                return true;
            }
            case XCB_KEY_PRESS: {
                auto* e = reinterpret_cast<xcb_key_press_event_t*>(event);
                if (win_ == 0 || e->event != win_) return false;
                Send(WM_KEYDOWN, 0, 1);
                return true;
            }
            case XCB_BUTTON_PRESS: {
                auto* e = reinterpret_cast<xcb_button_press_event_t*>(event);
                if (win_ == 0 || e->event != win_) return false;
                // Buttons 4 to 7 are the wheel: no button message on the platform either.
                UINT message = e->detail == 1 ? WM_LBUTTONDOWN
                               : e->detail == 2 ? WM_MBUTTONDOWN
                               : e->detail == 3 ? WM_RBUTTONDOWN
                                                : 0;
                if (message != 0) Send(message, 0, Coordinates(e->event_x, e->event_y));
                return true;
            }
            case XCB_MOTION_NOTIFY: {
                auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(event);
                if (win_ == 0 || e->event != win_) return false;
                Send(WM_MOUSEMOVE, 0, Coordinates(e->event_x, e->event_y));
                return true;
            }
            default:
                return false;
        }
    }

private:
    static LPARAM Coordinates(int x, int y) {
        return static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) |
                                   static_cast<uint16_t>(x));
    }

    void Send(UINT message, WPARAM wParam, LPARAM lParam) {
        if (IsWindowObject(window_)) HostSendMessage(window_, message, wParam, lParam);
    }

    // The root is drawn on as it is: only Expose is added to what this client hears of it.
    bool ShowOnRoot() {
        win_ = screen_->root;
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, win_), nullptr);
        rootMask_ = a != nullptr ? a->your_event_mask : 0;
        std::free(a);
        uint32_t mask = rootMask_ | XCB_EVENT_MASK_EXPOSURE;
        xcb_change_window_attributes(c_, win_, XCB_CW_EVENT_MASK, &mask);
        gc_ = xcb_generate_id(c_);
        uint32_t gcValues[] = {format_.Convert(0), 0};
        xcb_create_gc(c_, gc_, win_, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, gcValues);
        foreground_ = 0;
        window_->surface.TallyColours();
        xcb_flush(c_);
        return true;
    }

    // Points in the window's coordinates, moved to the monitor's place on the root.
    const xcb_point_t* Placed(const Point* points, uint32_t n) {
        if (!onRoot_) return reinterpret_cast<const xcb_point_t*>(points);
        placed_.resize(n);
        for (uint32_t i = 0; i < n; ++i)
            placed_[i] = {static_cast<int16_t>(points[i].x + area_.x()), static_cast<int16_t>(points[i].y + area_.y())};
        return placed_.data();
    }

    // Another client (a menu, a locker) may hold a grab for a moment: try again for a while.
    void Grab() {
        bool keyboard = false, pointer = false;
        xcb_grab_keyboard_reply_t* k = xcb_grab_keyboard_reply(
            c_, xcb_grab_keyboard(c_, 0, win_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
        if (k != nullptr) keyboard = k->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(k);
        xcb_grab_pointer_reply_t* p = xcb_grab_pointer_reply(
            c_,
            xcb_grab_pointer(c_, 0, win_, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_POINTER_MOTION,
                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, cursor_, XCB_CURRENT_TIME),
            nullptr);
        if (p != nullptr) pointer = p->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(p);
        if ((keyboard && pointer) || ++grabTries_ >= 20) return;
        if (keyboard) xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
        if (pointer) xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
        grabRetry_.setSingleShot(true);
        grabRetry_.callOnTimeout([this] {
            if (win_ != 0 && !windowGone_) Grab();
        });
        grabRetry_.start(100);
    }

    // The colour's own context, made when the colour is first drawn; past the cap the shared
    // context, which keeps its colour between frames (a run in that colour needs no change).
    xcb_gcontext_t ContextFor(uint32_t rgb) {
        auto it = colourContexts_.find(rgb);
        if (it != colourContexts_.end()) return it->second;
        uint32_t pixel = format_.Convert(rgb);
        if (colourContexts_.size() < ColourContextsCap) {
            xcb_gcontext_t gc = xcb_generate_id(c_);
            uint32_t values[] = {pixel, 0};
            xcb_create_gc(c_, gc, win_, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
            colourContexts_.emplace(rgb, gc);
            return gc;
        }
        if (rgb != foreground_) {
            xcb_change_gc(c_, gc_, XCB_GC_FOREGROUND, &pixel);
            foreground_ = rgb;
        }
        return gc_;
    }
    bool IsColourContext(uint32_t id) const {
        for (const auto& [rgb, gc] : colourContexts_)
            if (gc == id) return true;
        return false;
    }

    void PutChanged(const Surface& s) {
        if (s.changed.tallied())
            grouper_.Place(s.pixels.data(), s.width, s.changed.data(), s.changed.colourOf(), s.changed.size(),
                           s.changed.colours());
        else
            grouper_.Group(s.pixels.data(), s.width, s.changed.data(), s.changed.size());
        const uint32_t perRequest = PointsPerRequest(maxWords_);
        for (const ColourRun& run : grouper_.runs()) {
            if (run.count == 0) continue;
            const xcb_gcontext_t gc = ContextFor(run.rgb);
            const Point* points = grouper_.points().data() + run.first;
            for (uint32_t done = 0; done < run.count; done += perRequest) {
                uint32_t n = std::min(perRequest, run.count - done);
                xcb_poly_point(c_, XCB_COORD_MODE_ORIGIN, win_, gc, n, Placed(points + done, n));
            }
        }
    }

    void PutWhole(const Surface& s) {
        if (win_ == 0 || windowGone_ || s.width != area_.width() || s.height != area_.height()) return;
        const bool native = format_.IsNative();
        for (const Strip& strip : strips_) {
            const uint32_t* row = s.pixels.data() + static_cast<size_t>(strip.y) * s.width + strip.x;
            size_t n = static_cast<size_t>(strip.width) * strip.height;
            const uint32_t* data = row;
            if (!native) {
                scratch_.resize(n);
                for (int y = 0; y < strip.height; ++y)
                    for (int x = 0; x < strip.width; ++x)
                        scratch_[static_cast<size_t>(y) * strip.width + x] =
                            format_.ImageWord(row[static_cast<size_t>(y) * s.width + x]);
                data = scratch_.data();
            }
            const int left = onRoot_ ? area_.x() : 0, top = onRoot_ ? area_.y() : 0;
            xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, win_, gc_, static_cast<uint16_t>(strip.width),
                          static_cast<uint16_t>(strip.height), static_cast<int16_t>(strip.x + left),
                          static_cast<int16_t>(strip.y + top), 0, static_cast<uint8_t>(format_.depth),
                          static_cast<uint32_t>(n * 4), reinterpret_cast<const uint8_t*>(data));
        }
    }

    xcb_connection_t* c_;
    xcb_screen_t* screen_;
    bool fullScreen_;
    bool onRoot_;
    xcb_window_t parent_;
    QRect area_;  // root coordinates (full screen, root) or the parent's size, device pixels
    uint32_t rootMask_ = 0;  // root: what this client heard of the root before
    PixelFormat format_;
    xcb_visualid_t visual_;
    uint32_t maxWords_ = 0;
    std::vector<Strip> strips_;
    HWND window_ = nullptr;
    xcb_window_t win_ = 0;
    xcb_gcontext_t gc_ = 0;
    std::unordered_map<uint32_t, xcb_gcontext_t> colourContexts_;  // by 0x00RRGGBB
    xcb_cursor_t cursor_ = 0;
    uint32_t foreground_ = 0;
    uint16_t mapSequence_ = 0;       // the map request's number, as events carry it
    bool mapExposePending_ = false;  // the first Expose may still be the one of mapping
    bool showsOnlyBlack_ = false;    // mapped, nothing drawn yet
    bool windowGone_ = false;
    bool parentGone_ = false;
    int grabTries_ = 0;
    QTimer grabRetry_;
    ColourGrouper grouper_;
    std::vector<uint32_t> scratch_;
    std::vector<xcb_point_t> placed_;
};

// The application's connection, its default screen and the root's pixel format; null, with a
// one-line reason, when there is no connection or the format cannot be drawn in.
xcb_screen_t* RootScreen(xcb_connection_t*& c, PixelFormat& format, std::string& error) {
    c = QtConnection();
    xcb_screen_t* screen = c ? DefaultX11Screen(c) : nullptr;
    if (screen == nullptr) {
        error = "no X11 connection";
        return nullptr;
    }
    format = FormatOf(c, screen, screen->root_visual, screen->root_depth);
    error = format.Check();
    return error.empty() ? screen : nullptr;
}

}  // namespace

std::unique_ptr<Output> PrepareX11FullScreen(std::string& error) {
    xcb_connection_t* c = nullptr;
    PixelFormat format;
    xcb_screen_t* screen = RootScreen(c, format, error);
    if (screen == nullptr) return nullptr;
    // Every monitor, in device pixels. Qt keeps a scaled screen's top-left in device pixels and
    // divides only its size.
    QRect area;
    for (QScreen* s : QGuiApplication::screens()) {
        QRect g = s->geometry();
        area |= QRect(g.topLeft(), g.size() * s->devicePixelRatio());
    }
    QRect root(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    area &= root;
    if (area.isEmpty()) area = root;
    return std::make_unique<X11Output>(c, screen, true, XCB_NONE, area, format, screen->root_visual);
}

std::unique_ptr<Output> PrepareX11Root(const MonitorRect& monitor, std::string& error) {
    xcb_connection_t* c = nullptr;
    PixelFormat format;
    xcb_screen_t* screen = RootScreen(c, format, error);
    if (screen == nullptr) return nullptr;
    const QRect root(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    const QRect given(monitor.x, monitor.y, monitor.width, monitor.height);
    const QRect area = given.isEmpty() ? root : given & root;
    if (area.isEmpty()) {
        error = "the monitor lies outside the root window";
        return nullptr;
    }
    return std::make_unique<X11Output>(c, screen, false, XCB_NONE, area, format, screen->root_visual, true);
}

std::unique_ptr<Output> PrepareX11Preview(uint32_t parent, std::string& error) {
    xcb_connection_t* c = QtConnection();
    if (c == nullptr) {
        error = "no X11 connection";
        return nullptr;
    }
    xcb_get_geometry_cookie_t gc = xcb_get_geometry(c, parent);
    xcb_get_window_attributes_cookie_t ac = xcb_get_window_attributes(c, parent);
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, gc, nullptr);
    xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, ac, nullptr);
    std::unique_ptr<Output> output;
    if (g == nullptr || a == nullptr) {
        error = "there is no window " + HexId(parent) + " on this display";
    } else if (a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) {
        error = "the window " + HexId(parent) + " cannot be drawn in (input only)";
    } else if (g->width == 0 || g->height == 0) {
        error = "the window " + HexId(parent) + " has no area";
    } else if (xcb_screen_t* screen = ScreenWithRoot(c, g->root); screen == nullptr) {
        error = "the window " + HexId(parent) + " is on no screen of this display";
    } else {
        PixelFormat format = FormatOf(c, screen, a->visual, g->depth);
        error = format.Check();
        if (error.empty())
            output = std::make_unique<X11Output>(c, screen, false, parent, QRect(0, 0, g->width, g->height), format,
                                                 a->visual);
    }
    std::free(g);
    std::free(a);
    return output;
}

}  // namespace display
