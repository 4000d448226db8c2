// What the three X11 outputs (full screen, preview, background) share: the presenter, and the
// events every one of them hears on the mode's xcb connection (the errors of its own requests,
// Expose, the end of its window or of the window it lives in).
#pragma once

#include "presenter.h"
#include "snapshot.h"
#include "x11_helpers.h"

#include "../display/display.h"
#include "../display/loop.h"
#include "../display/sight.h"

namespace x11 {

// The surface for a window of the device size given, each surface pixel a scale x scale block:
// the size divided (at least 1 x 1), at most Surface::MaxSide a side, from the window's top left
// corner; the rest shows the window's own background. The place is kept.
Area SurfaceArea(Area device, int scale);

class WindowOutput : public display::Output {
public:
    ~WindowOutput() override;
    int ClientWidth() const override { return width_; }
    int ClientHeight() const override { return height_; }
    void Present(HWND window) override;
    // An event or error of the connection; true when it was this output's.
    bool Handle(xcb_generic_event_t* event);

protected:
    // watched: a window of another client whose end ends this output (0: none).
    // device: the window's place and size in device pixels; scale: the side of a star's block.
    WindowOutput(display::Loop& loop, xcb_connection_t* c, xcb_screen_t* screen, PixelFormat format, Area device, bool freshWhole,
                 xcb_window_t watched, int scale);
    // The saver window's native target exists (ours, not yet mapped, or the root): the
    // presenter's contexts are made on it.
    void Started(HWND window, xcb_window_t win);
    // Before our window is mapped: what source (the root or a window; its origin sourceX,
    // sourceY in root coordinates, its depth) shows over area, our window's place in root
    // coordinates, becomes what the saver window's surface starts from, read when its first
    // drawing needs it. Nothing where it cannot be read: the surface stays black.
    void StartFromScreen(xcb_drawable_t source, int sourceX, int sourceY, uint8_t depth, Area area);
    // Maps our window. Its first Expose is the damage of mapping, which the first present
    // covers: that one is not answered.
    void Map();
    // While our window takes another size, until a new saver window is adopted on black, what
    // Exposes ask back is not drawn.
    void HoldExposed(bool hold);
    // Forgets the window and the contexts; the caller has taken the native side down.
    void Forget();
    // Takes down a window of our own (unless it is gone already) with its contexts, and forgets it.
    void DestroyOwnWindow();
    // An event that is none of the shared ones; true when it was ours.
    virtual bool Input(uint8_t type, xcb_generic_event_t* event);
    // What is known of whether the window can be seen changed: the backend hears of a change
    // of the answer.
    void SightChanged();
    void Send(UINT message, WPARAM wParam, LPARAM lParam);
    static LPARAM Coordinates(int x, int y);

    display::Loop& loop_;
    xcb_connection_t* c_;
    xcb_screen_t* screen_;
    PixelFormat format_;
    Presenter presenter_;
    xcb_window_t watched_;
    HWND window_ = nullptr;
    xcb_window_t win_ = 0;
    bool windowGone_ = false;
    bool watchedGone_ = false;

    display::Sight sight_;
    int scale_ = 1;
    int width_ = 0, height_ = 0;  // the client size (surface pixels); after a resize, the one to come

private:
    // Map, unmap and obscuring of our window and the watched one.
    void Watch(uint8_t type, xcb_generic_event_t* event);
    // What Exposes asked back since the last repaint, sent once the events read with them are
    // handled.
    void Exposed(const xcb_expose_event_t& e);
    void RepaintExposed();
    void CheckMonitorPower();

    // Until the first tick has either read it or blacked the surface over it.
    std::unique_ptr<Snapshot> snapshot_;
    uint32_t picture_[2] = {0, 0};  // its pixmap and context, whose errors may come after it went
    bool seen_ = true;
    display::Loop::TimerId powerCheck_ = 0;  // only where the server has DPMS, which sends no events
    uint16_t mapSequence_ = 0;       // the map request's number, as events carry it
    bool mapExposePending_ = false;  // the first Expose may still be the one of mapping
    ExposedArea exposed_;
    display::Loop::TimerId repaint_ = 0;  // due at once, so after the events read with the Expose
    bool holdExposed_ = false;
};

}  // namespace x11
