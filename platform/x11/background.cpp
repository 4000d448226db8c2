// The saver as the desktop background: drawn on the root window itself within one monitor's
// rectangle, clipped by the windows above it; no window of ours, no input, no grab. Only
// Expose is added to what this client hears of the root, and every Expose draws it again; a
// fresh surface is put whole, since the root's own background shows under it. Closing gives
// the area back to the root's background.
// Left out: visuals other than 24- and 32-bit TrueColor (refused with a message).
#include "outputs.h"
#include "window_output.h"

namespace x11 {
namespace {

class BackgroundOutput final : public WindowOutput {
public:
    BackgroundOutput(xcb_connection_t* c, xcb_screen_t* screen, display::PixelFormat format, Area area)
        : WindowOutput(c, screen, format, area, true, XCB_NONE) {}
    ~BackgroundOutput() override { Close(); }

    bool Show(HWND window, std::string&) override {
        const xcb_window_t root = screen_->root;
        Reply<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, root), nullptr));
        rootMask_ = a != nullptr ? a->your_event_mask : 0;
        uint32_t mask = rootMask_ | XCB_EVENT_MASK_EXPOSURE;
        xcb_change_window_attributes(c_, root, XCB_CW_EVENT_MASK, &mask);
        Started(window, root);
        xcb_flush(c_);
        return true;
    }

    void Close() override {
        if (win_ != 0) {
            presenter_.Stop();
            uint32_t mask = rootMask_;
            xcb_change_window_attributes(c_, win_, XCB_CW_EVENT_MASK, &mask);
            const Area& area = presenter_.area();
            xcb_clear_area(c_, 0, win_, static_cast<int16_t>(area.x), static_cast<int16_t>(area.y),
                           static_cast<uint16_t>(area.width), static_cast<uint16_t>(area.height));
            xcb_flush(c_);
        }
        Forget();
    }

private:
    uint32_t rootMask_ = 0;  // what this client heard of the root before
};

}  // namespace

std::unique_ptr<display::Output> PrepareBackground(const display::MonitorRect& monitor, std::string& error) {
    xcb_connection_t* c = nullptr;
    display::PixelFormat format;
    xcb_screen_t* screen = RootScreen(c, format, error);
    if (screen == nullptr) return nullptr;
    const int rootWidth = screen->width_in_pixels, rootHeight = screen->height_in_pixels;
    Area area{0, 0, rootWidth, rootHeight};
    if (monitor.width > 0 && monitor.height > 0) {
        const int left = std::max(0, monitor.x), top = std::max(0, monitor.y);
        const int right = std::min(rootWidth, monitor.x + monitor.width);
        const int bottom = std::min(rootHeight, monitor.y + monitor.height);
        area = Area{left, top, right - left, bottom - top};
        if (right <= left || bottom <= top) {
            error = "the monitor lies outside the root window";
            return nullptr;
        }
    }
    return std::make_unique<BackgroundOutput>(c, screen, format, area);
}

}  // namespace x11
