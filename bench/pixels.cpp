// Whether two renders show the same pixels, whatever their encoding: two PNGs, or two GIFs
// composed frame by frame as a viewer composes them (each image drawn through its transparency,
// never disposed, as the capture writes them).
//   bench_pixels A B     prints "same N" (N pictures compared) and exits 0, or says where
//                        they differ and exits 1; 2 when a file cannot be read.
#include <QImage>
#include <QString>

#include <gif_lib.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Each frame holds width * height pixels, row by row, as 0x00RRGGBB, so frames from either format
// compare word for word.
struct Pictures {
    int width = 0, height = 0;
    std::vector<std::vector<uint32_t>> frames;
};

bool Gif(const char* path, Pictures& p) {
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path, &code);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) return false;
    p.width = gif->SWidth;
    p.height = gif->SHeight;
    // One canvas serves the whole file. Places that no image has painted yet stay 0 and compare
    // equal to black.
    std::vector<uint32_t> canvas(static_cast<size_t>(p.width) * p.height, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& d = image.ImageDesc;
        GraphicsControlBlock control{};
        // Stays in force for an image without a graphics control block: no index equals it, so
        // every pixel counts as opaque.
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &control);
        // An image's own colour table takes precedence over the file's shared one.
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int index = image.RasterBits[static_cast<size_t>(y) * d.Width + x];
                // A skipped pixel keeps what earlier images left on the canvas.
                if (index == control.TransparentColor || index >= map->ColorCount) continue;
                const GifColorType c = map->Colors[index];
                // Image coordinates are shifted to the canvas: at width 10, pixel (1,0) of an
                // image at Left 2, Top 3 goes to index 33.
                canvas[static_cast<size_t>(d.Top + y) * p.width + d.Left + x] =
                    (uint32_t{c.Red} << 16) | (uint32_t{c.Green} << 8) | c.Blue;
            }
        // Stores a copy, as the next image paints on over this same canvas.
        p.frames.push_back(canvas);
    }
    DGifCloseFile(gif, &code);
    return true;
}

// The suffix alone picks the decoder, and case matters: "a.GIF" goes to QImage and yields a single
// picture.
bool Read(const char* path, Pictures& p) {
    const size_t n = std::strlen(path);
    if (n > 4 && std::strcmp(path + n - 4, ".gif") == 0) return Gif(path, p);
    QImage image(QString::fromLocal8Bit(path));
    if (image.isNull()) return false;
    // Gives 32-bit words with an unused top byte, which the mask below clears to match the GIF
    // frames.
    image = image.convertToFormat(QImage::Format_RGB32);
    p.width = image.width();
    p.height = image.height();
    std::vector<uint32_t> pixels;
    for (int y = 0; y < p.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < p.width; ++x) pixels.push_back(row[x] & 0xFFFFFFu);
    }
    p.frames.push_back(std::move(pixels));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_pixels A B\n");
        return 2;
    }
    Pictures a, b;
    for (int i = 1; i <= 2; ++i)
        if (!Read(argv[i], i == 1 ? a : b)) {
            std::printf("unreadable %s\n", argv[i]);
            return 2;
        }
    // Must come before the pixel loops, which index b by a's frame count and sizes.
    if (a.width != b.width || a.height != b.height || a.frames.size() != b.frames.size()) {
        std::printf("differ: %dx%d, %zu pictures against %dx%d, %zu\n", a.width, a.height, a.frames.size(), b.width,
                    b.height, b.frames.size());
        return 1;
    }
    for (size_t f = 0; f < a.frames.size(); ++f)
        for (size_t i = 0; i < a.frames[f].size(); ++i)
            if (a.frames[f][i] != b.frames[f][i]) {
                // Turns the index back into column and row: 33 at width 10 is 3,3.
                std::printf("differ: picture %zu at %zu,%zu\n", f, i % static_cast<size_t>(a.width),
                            i / static_cast<size_t>(a.width));
                return 1;
            }
    std::printf("same %zu\n", a.frames.size());
    return 0;
}
