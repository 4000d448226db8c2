// Headless render: the saver on an offscreen window of the given client size, its pixels
// written as an 8-bit RGB PNG after the given number of timer messages. The file is written
// through a temporary file and renamed, so a failed write leaves nothing behind.
#include "../backend.h"
#include "../host/saver_host.h"
#include "../offscreen.h"
#include "modes.h"

#include <QImage>
#include <QSaveFile>
#include <QString>

#include <cstdio>

int RunRender(const RenderOptions& options) {
    QSaveFile file(QString::fromLocal8Bit(options.path.c_str()));
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cosmoria: cannot write %s: %s\n", options.path.c_str(),
                     file.errorString().toLocal8Bit().constData());
        return 2;
    }
    if (options.seedGiven) PinCalendarTime(options.seed);
    SetSaverMode(SaverMode::Offscreen);

    HWND window = HostCreateSaverWindow(options.width, options.height);
    if (window == nullptr) {
        file.cancelWriting();
        for (const auto& box : OffscreenMessageBoxes())
            std::fprintf(stderr, "cosmoria: %s\n", box.text.c_str());
        std::fprintf(stderr, "cosmoria: the saver window could not be created\n");
        return 1;
    }
    // Ticks come from the animation timer; without one (SetTimer refused) nothing moves.
    bool timer = !window->timers.empty();
    for (uint32_t t = 0; timer && t < options.ticks; ++t)
        HostSendMessage(window, WM_TIMER, window->timers.front().id, 0);

    QImage image(window->width, window->height, QImage::Format_RGB888);
    Surface& s = window->surface;
    for (int y = 0; y < s.height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < s.width; ++x) {
            uint32_t p = s.At(x, y);
            line[3 * x] = static_cast<uchar>(p >> 16);
            line[3 * x + 1] = static_cast<uchar>(p >> 8);
            line[3 * x + 2] = static_cast<uchar>(p);
        }
    }
    HostDestroySaverWindow(window);

    if (!image.save(&file, "PNG") || !file.commit()) {
        std::fprintf(stderr, "cosmoria: cannot write %s: %s\n", options.path.c_str(),
                     file.errorString().toLocal8Bit().constData());
        return 2;
    }
    return 0;
}
