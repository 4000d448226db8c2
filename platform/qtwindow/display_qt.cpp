// The saver in a Qt window, for a platform chosen by hand with QT_QPA_PLATFORM (offscreen, vnc;
// Wayland has its own output, platform/wayland/): a frameless top-most window, full screen on
// the primary screen,
// its own backing store holding device pixels. After a tick only the 64-pixel tiles that hold
// changed pixels are copied and flushed; the whole surface when it is new or was filled and on
// every expose, read from either form of the surface. Input arrives as Qt events and goes on as Win32's messages (win.h), positions
// in device pixels.
//   Keyboard and pointer are grabbed once the window is exposed, and moves count from where
// the pointer stood when it was shown.
#include "qt_output.h"

#include "../display/damage_grid.h"
#include "../host/saver_host.h"

#include <QBackingStore>
#include <QCursor>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace display {
namespace {

class QtOutput final : public QWindow, public Output {
public:
    explicit QtOutput(QScreen* screen)
        : store_(this) {
        setScreen(screen);
        setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setCursor(Qt::BlankCursor);
        setTitle(QStringLiteral("Cosmoria"));
        setGeometry(screen->geometry());
        qreal ratio = screen->devicePixelRatio();
        // The part a surface can cover, from the top left; the rest stays the window's black.
        width_ = std::min(static_cast<int>(std::lround(screen->geometry().width() * ratio)), Surface::MaxSide);
        height_ = std::min(static_cast<int>(std::lround(screen->geometry().height() * ratio)), Surface::MaxSide);
    }

    int ClientWidth() const override { return width_; }
    int ClientHeight() const override { return height_; }

    bool Show(HWND window, std::string&) override {
        window_ = window;
        showFullScreen();
        QPointF at = (QPointF(mapFromGlobal(QCursor::pos())) * devicePixelRatio());
        SetPointerOrigin(static_cast<int>(at.x()), static_cast<int>(at.y()));
        return true;
    }

    void Present(HWND window) override {
        Surface& s = window->surface;
        if (window_ != nullptr && isExposed()) {
            if (s.wholeChanged) {
                PaintWhole(s);
            } else if (!s.changed.empty()) {
                damage_.Reset(s.width, s.height, TileSize);
                for (uint32_t index : s.changed) damage_.MarkPixel(index);
                Paint(s, damage_.Take());
            }
        }
        s.ClearChanges();
    }

    void Close() override {
        window_ = nullptr;
        hide();
    }

protected:
    void exposeEvent(QExposeEvent*) override {
        if (!isExposed() || !IsWindowObject(window_)) return;
        PaintWhole(window_->surface);
        if (!grabbed_) {
            // Grabs need a mapped window; a failed grab still leaves the window on top.
            setKeyboardGrabEnabled(true);
            setMouseGrabEnabled(true);
            grabbed_ = true;
        }
    }
    void keyPressEvent(QKeyEvent*) override { Send(WM_KEYDOWN, 0, 1); }
    void mousePressEvent(QMouseEvent* e) override {
        UINT message = e->button() == Qt::LeftButton    ? WM_LBUTTONDOWN
                       : e->button() == Qt::RightButton ? WM_RBUTTONDOWN
                       : e->button() == Qt::MiddleButton ? WM_MBUTTONDOWN
                                                         : 0;
        if (message != 0) Send(message, 0, Coordinates(e->position()));
    }
    void mouseMoveEvent(QMouseEvent* e) override { Send(WM_MOUSEMOVE, 0, Coordinates(e->position())); }

private:
    LPARAM Coordinates(QPointF logical) const {
        QPointF p = logical * devicePixelRatio();
        auto x = static_cast<uint16_t>(static_cast<int>(p.x())), y = static_cast<uint16_t>(static_cast<int>(p.y()));
        return static_cast<LPARAM>((static_cast<uint32_t>(y) << 16) | x);
    }
    void Send(UINT message, WPARAM wParam, LPARAM lParam) {
        if (IsWindowObject(window_)) HostSendMessage(window_, message, wParam, lParam);
    }

    void PaintWhole(const Surface& s) { Paint(s, {PixelRect{0, 0, s.width, s.height}}); }

    // Tiles are in device pixels; the backing store is asked in logical ones, rounded outward.
    void Paint(const Surface& s, const std::vector<PixelRect>& tiles) {
        if (tiles.empty()) return;
        store_.resize(size());
        const qreal ratio = devicePixelRatio();
        QRegion region;
        for (const PixelRect& t : tiles)
            region += QRectF(t.x / ratio, t.y / ratio, t.width / ratio, t.height / ratio).toAlignedRect();
        store_.beginPaint(region);
        QPaintDevice* device = store_.paintDevice();
        auto* image = device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
        // Each index's word, 0xAARRGGBB with alpha set, once: a surface of bytes is read as it is.
        uint32_t words[IndexTally::Indices];
        for (uint32_t i = 0; i < IndexTally::Indices; ++i) words[i] = 0xFF000000u | s.colours.table()[i];
        if (image != nullptr && image->depth() == 32 && image->format() != QImage::Format_RGBA8888 &&
            image->format() != QImage::Format_RGBX8888 && image->format() != QImage::Format_RGBA8888_Premultiplied) {
            // 0xAARRGGBB formats: the surface's colours with alpha set, exact per device pixel.
            for (const PixelRect& t : tiles) {
                int right = std::min({t.x + t.width, image->width(), s.width});
                int bottom = std::min({t.y + t.height, image->height(), s.height});
                for (int y = t.y; y < bottom; ++y) {
                    auto* line = reinterpret_cast<uint32_t*>(image->scanLine(y));
                    const size_t from = static_cast<size_t>(y) * s.width;
                    if (s.wide)
                        for (int x = t.x; x < right; ++x) line[x] = 0xFF000000u | s.words[from + x];
                    else
                        for (int x = t.x; x < right; ++x) line[x] = words[s.bytes[from + x]];
                }
            }
        } else {
            QImage source;
            if (s.wide) {
                source = QImage(reinterpret_cast<const uchar*>(s.words.data()), s.width, s.height, s.width * 4,
                                QImage::Format_RGB32);
            } else {
                source = QImage(s.bytes.data(), s.width, s.height, s.width, QImage::Format_Indexed8);
                source.setColorTable(QList<QRgb>(words, words + IndexTally::Indices));
            }
            QPainter painter(device);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            for (const PixelRect& t : tiles)
                painter.drawImage(QRectF(t.x / ratio, t.y / ratio, t.width / ratio, t.height / ratio), source,
                                  QRectF(t.x, t.y, t.width, t.height));
        }
        store_.endPaint();
        store_.flush(region);
    }

    // The side of the tiles flushed after a tick, in device pixels.
    static constexpr int TileSize = 64;

    QBackingStore store_;
    DamageGrid damage_;  // the tiles a tick changed
    HWND window_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    bool grabbed_ = false;
};

}  // namespace

std::unique_ptr<Output> PrepareQtFullScreen(std::string& error) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        error = "the display has no screen";
        return nullptr;
    }
    return std::make_unique<QtOutput>(screen);
}

}  // namespace display
