// The saver inside another client's window (the preview, a daemon's window, a monitor's window
// of our own monitors' parent): a child filling the parent's area (a surface of at most
// Surface::MaxSide a side at the scale, from its top left corner), black, named Cosmoria
// preview; its surface starts from what the parent showed (in a monitor's window of ours: what
// the screen showed under that monitor). Its input goes to the parent, so it never closes on
// input; the parent's DestroyNotify begins closing. When the parent takes another size, ours
// follows at once and the mode is told, which starts a new encounter at that size (on black;
// what is exposed meanwhile is left black);
// the parent unmapped stops the ticks until it is mapped again.
// Left out: visuals other than 24- and 32-bit TrueColor (refused with a message).
#include "outputs.h"
#include "window_output.h"

#include <algorithm>

namespace x11 {
namespace {

class PreviewOutput final : public WindowOutput {
public:
    PreviewOutput(display::Loop& loop, xcb_connection_t* c, xcb_screen_t* screen, PixelFormat format, xcb_window_t parent,
                  int width, int height, bool parentMapped, int scale, const PictureFrom& from)
        : WindowOutput(loop, c, screen, format, Area{0, 0, width, height}, false, parent, scale), from_(from) {
        DeviceSize(width, height, deviceWidth_, deviceHeight_);
        // Our own interest in the parent: its destruction ends the preview, its size is ours.
        uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, watched_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
        sight_.parentMapped = parentMapped;
    }
    ~PreviewOutput() override { Close(); }

    bool Show(HWND window, std::string& error) override {
        // The parent may have gone while the saver window was being created.
        const xcb_get_geometry_cookie_t gc = xcb_get_geometry(c_, watched_);
        const xcb_translate_coordinates_cookie_t tc = xcb_translate_coordinates(c_, watched_, screen_->root, 0, 0);
        Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c_, gc, nullptr));
        Reply<xcb_translate_coordinates_reply_t> onRoot(xcb_translate_coordinates_reply(c_, tc, nullptr));
        if (g == nullptr || watchedGone_) {
            watchedGone_ = true;
            error = "the window " + HexId(watched_) + " went away";
            return false;
        }
        const xcb_window_t win = xcb_generate_id(c_);
        uint32_t values[] = {format_.Convert(0), XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                                     XCB_EVENT_MASK_VISIBILITY_CHANGE};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, win, watched_, 0, 0, static_cast<uint16_t>(deviceWidth_),
                          static_cast<uint16_t>(deviceHeight_), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        SetNameAndClass(c_, win, "Cosmoria preview");
        Started(window, win);
        if (from_.screen)
            StartFromScreen(screen_->root, 0, 0, screen_->root_depth,
                            Area{from_.monitor.x, from_.monitor.y, deviceWidth_, deviceHeight_});
        else if (onRoot != nullptr && onRoot->same_screen)
            StartFromScreen(watched_, onRoot->dst_x, onRoot->dst_y, g->depth,
                            Area{onRoot->dst_x, onRoot->dst_y, deviceWidth_, deviceHeight_});
        Map();
        SightChanged();
        xcb_flush(c_);
        // It may have taken another size before our interest in it began.
        Follow(g->width, g->height);
        return true;
    }

    void Adopt(HWND window) override {
        HoldExposed(false);
        if (win_ == 0 || windowGone_) return;
        presenter_.Stop();
        presenter_.Resize(ClientWidth(), ClientHeight());
        xcb_clear_area(c_, 0, win_, 0, 0, 0, 0);
        Started(window, win_);
        xcb_flush(c_);
    }

    void Close() override { DestroyOwnWindow(); }

private:
    bool Input(uint8_t type, xcb_generic_event_t* event) override {
        if (type != XCB_CONFIGURE_NOTIFY) return false;
        auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
        if (e->window != watched_ || e->event != watched_) return false;
        Follow(e->width, e->height);
        return true;
    }

    // Ours fills the parent, up to what a surface at our scale can cover.
    void DeviceSize(int parentWidth, int parentHeight, int& width, int& height) const {
        width = std::min(parentWidth, Surface::MaxSide * scale_);
        height = std::min(parentHeight, Surface::MaxSide * scale_);
    }

    // A new size of the parent's.
    void Follow(int parentWidth, int parentHeight) {
        int width = 0, height = 0;
        DeviceSize(parentWidth, parentHeight, width, height);
        if (width <= 0 || height <= 0 || (width == deviceWidth_ && height == deviceHeight_)) return;
        deviceWidth_ = width;
        deviceHeight_ = height;
        const Area surface = SurfaceArea(Area{0, 0, width, height}, scale_);
        width_ = surface.width;
        height_ = surface.height;
        // A new encounter on black comes at this size: the old surface is not drawn again.
        HoldExposed(true);
        if (win_ != 0 && !windowGone_) {
            const uint32_t size[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
            xcb_configure_window(c_, win_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
            xcb_flush(c_);
        }
        Resized();
    }

    int deviceWidth_ = 0, deviceHeight_ = 0;  // our window's size
    PictureFrom from_;
};

}  // namespace

std::unique_ptr<WindowOutput> PreparePreview(display::Loop& loop, xcb_connection_t* c, uint32_t parent, int scale,
                                             std::string& error, const PictureFrom& from) {
    if (c == nullptr) {
        error = "no X11 connection";
        return nullptr;
    }
    xcb_get_geometry_cookie_t gc = xcb_get_geometry(c, parent);
    xcb_get_window_attributes_cookie_t ac = xcb_get_window_attributes(c, parent);
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, gc, nullptr));
    Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c, ac, nullptr));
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
            return std::make_unique<PreviewOutput>(loop, c, screen, format, parent, g->width, g->height,
                                                   a->map_state != XCB_MAP_STATE_UNMAPPED, scale, from);
    }
    return nullptr;
}

}  // namespace x11
