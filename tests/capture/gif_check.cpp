// Reads an animated GIF with giflib and composes its frames as a viewer does (each image drawn
// over the canvas through its transparency, then disposed as its control block says), to check
// a capture against PNG renders of the same ticks.
//   gif_check FILE.gif [PNG...]
// prints the size, the loop count of the NETSCAPE2.0 extension ("loop none" without one), the
// number of images, and per image its delay, disposal, rectangle and whether it has a local
// table; then compares the composed picture after image i with the i-th PNG, pixel for pixel.
// Exits 1 when a picture differs or the file cannot be read.
#include <QImage>
#include <QString>

#include <gif_lib.h>

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: gif_check FILE.gif [PNG...]\n");
        return 2;
    }
    int code = 0;
    GifFileType* gif = DGifOpenFileName(argv[1], &code);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
        std::printf("unreadable: %s\n", GifErrorString(gif ? gif->Error : code));
        return 1;
    }
    const int w = gif->SWidth, h = gif->SHeight;
    std::printf("size %d %d\n", w, h);
    int loop = -1;
    for (int e = 0; e < gif->ExtensionBlockCount; ++e) {
        const ExtensionBlock& b = gif->ExtensionBlocks[e];
        if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 && std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 &&
            e + 1 < gif->ExtensionBlockCount) {
            const ExtensionBlock& data = gif->ExtensionBlocks[e + 1];
            if (data.Function == CONTINUE_EXT_FUNC_CODE && data.ByteCount == 3 && data.Bytes[0] == 1)
                loop = data.Bytes[1] | (data.Bytes[2] << 8);
        }
    }
    // giflib keeps extensions met before the first image with that image, not in the file's list.
    if (loop < 0 && gif->ImageCount > 0) {
        const SavedImage& first = gif->SavedImages[0];
        for (int e = 0; e + 1 < first.ExtensionBlockCount; ++e) {
            const ExtensionBlock& b = first.ExtensionBlocks[e];
            const ExtensionBlock& data = first.ExtensionBlocks[e + 1];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
                std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3 && data.Bytes[0] == 1)
                loop = data.Bytes[1] | (data.Bytes[2] << 8);
        }
    }
    if (loop < 0)
        std::printf("loop none\n");
    else
        std::printf("loop %d\n", loop);
    std::printf("images %d\n", gif->ImageCount);

    std::vector<uint32_t> canvas(static_cast<size_t>(w) * h, 0), saved;
    int failed = 0;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& d = image.ImageDesc;
        GraphicsControlBlock control{};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &control);
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        std::printf("image %d delay %d disposal %d rect %d %d %d %d%s\n", i, control.DelayTime, control.DisposalMode,
                    d.Left, d.Top, d.Width, d.Height, d.ColorMap ? " local" : "");
        if (map == nullptr || d.Left + d.Width > w || d.Top + d.Height > h) {
            std::printf("image %d: no colour table, or outside the screen\n", i);
            return 1;
        }
        if (control.DisposalMode == DISPOSE_PREVIOUS) saved = canvas;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int index = image.RasterBits[static_cast<size_t>(y) * d.Width + x];
                if (index == control.TransparentColor) continue;
                if (index >= map->ColorCount) {
                    std::printf("image %d: index %d past its table\n", i, index);
                    return 1;
                }
                const GifColorType c = map->Colors[index];
                canvas[static_cast<size_t>(d.Top + y) * w + d.Left + x] =
                    (static_cast<uint32_t>(c.Red) << 16) | (static_cast<uint32_t>(c.Green) << 8) | c.Blue;
            }
        if (i + 2 < argc) {
            QImage png(QString::fromLocal8Bit(argv[i + 2]));
            png = png.convertToFormat(QImage::Format_RGB32);
            bool same = png.width() == w && png.height() == h;
            int fx = -1, fy = -1;
            for (int y = 0; same && y < h; ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(png.constScanLine(y));
                for (int x = 0; x < w; ++x)
                    if ((row[x] & 0xFFFFFF) != canvas[static_cast<size_t>(y) * w + x]) {
                        same = false, fx = x, fy = y;
                        break;
                    }
            }
            if (same) {
                std::printf("image %d matches %s\n", i, argv[i + 2]);
            } else {
                std::printf("image %d differs from %s at %d,%d\n", i, argv[i + 2], fx, fy);
                failed = 1;
            }
        }
        if (control.DisposalMode == DISPOSE_BACKGROUND)
            for (int y = 0; y < d.Height; ++y)
                for (int x = 0; x < d.Width; ++x) canvas[static_cast<size_t>(d.Top + y) * w + d.Left + x] = 0;
        if (control.DisposalMode == DISPOSE_PREVIOUS) canvas = saved;
    }
    DGifCloseFile(gif, &code);
    return failed;
}
