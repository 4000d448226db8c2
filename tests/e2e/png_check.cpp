// Counts in one output's picture (grim's PNG), for the Wayland end-to-end cases:
//   png_check lit FILE [X Y W H]        pixels that are not black (within the rectangle)
//   png_check colour FILE RRGGBB [X Y W H]  pixels of exactly that colour (within the rectangle)
//   png_check unblocked FILE N          lit pixels that are not part of an N x N block of one
//                                       colour aligned on multiples of N
//   png_check differ FILE OTHER [X Y W H]  pixels that differ, over the area both pictures have
//   png_check colours FILE              how many different colours it holds (black among them)
//   png_check scaled FILE SMALL N       pixels of FILE that are not SMALL's pixel (x / N, y / N),
//                                       or not black past SMALL's N-fold size (status 2 when
//                                       SMALL is not FILE's size divided by N)
// Prints the number alone.
#include <QImage>

#include <algorithm>
#include <set>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

QImage Load(const char* path) {
    QImage image(QString::fromLocal8Bit(path));
    if (image.isNull()) {
        std::fprintf(stderr, "png_check: cannot read %s\n", path);
        std::exit(2);
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

QRgb At(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }

struct Area {
    int x, y, w, h;
};

Area AreaOf(int argc, char** argv, int first, const QImage& image) {
    Area a{0, 0, image.width(), image.height()};
    if (argc >= first + 4) a = {std::atoi(argv[first]), std::atoi(argv[first + 1]), std::atoi(argv[first + 2]),
                                std::atoi(argv[first + 3])};
    const int right = std::min(a.x + a.w, image.width()), bottom = std::min(a.y + a.h, image.height());
    a.x = std::max(a.x, 0);
    a.y = std::max(a.y, 0);
    a.w = std::max(right - a.x, 0);
    a.h = std::max(bottom - a.y, 0);
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: png_check lit|colour|colours|unblocked|differ|scaled FILE ...\n");
        return 2;
    }
    const char* what = argv[1];
    const QImage image = Load(argv[2]);
    long count = 0;
    if (std::strcmp(what, "lit") == 0) {
        const Area a = AreaOf(argc, argv, 3, image);
        for (int y = a.y; y < a.y + a.h; ++y)
            for (int x = a.x; x < a.x + a.w; ++x) count += At(image, x, y) != 0;
    } else if (std::strcmp(what, "colour") == 0 && argc >= 4) {
        const QRgb want = static_cast<QRgb>(std::strtoul(argv[3], nullptr, 16));
        const Area a = AreaOf(argc, argv, 4, image);
        for (int y = a.y; y < a.y + a.h; ++y)
            for (int x = a.x; x < a.x + a.w; ++x) count += At(image, x, y) == want;
    } else if (std::strcmp(what, "unblocked") == 0 && argc == 4) {
        const int n = std::max(std::atoi(argv[3]), 1);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = At(image, x, y);
                if (p == 0) continue;
                const int bx = x - x % n, by = y - y % n;
                bool block = bx + n <= image.width() && by + n <= image.height();
                for (int dy = 0; block && dy < n; ++dy)
                    for (int dx = 0; block && dx < n; ++dx) block = At(image, bx + dx, by + dy) == p;
                count += !block;
            }
    } else if (std::strcmp(what, "colours") == 0 && argc == 3) {
        std::set<QRgb> seen;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) seen.insert(At(image, x, y));
        count = static_cast<long>(seen.size());
    } else if (std::strcmp(what, "differ") == 0 && argc >= 4) {
        const QImage other = Load(argv[3]);
        Area a = AreaOf(argc, argv, 4, image);
        a.w = std::min(a.w, other.width() - a.x);
        a.h = std::min(a.h, other.height() - a.y);
        for (int y = a.y; y < a.y + a.h; ++y)
            for (int x = a.x; x < a.x + a.w; ++x) count += At(image, x, y) != At(other, x, y);
    } else if (std::strcmp(what, "scaled") == 0 && argc == 5) {
        const QImage small = Load(argv[3]);
        const int n = std::max(std::atoi(argv[4]), 1);
        if (small.width() != image.width() / n || small.height() != image.height() / n) {
            std::fprintf(stderr, "png_check: %s is %dx%d, not %s's size over %d\n", argv[3], small.width(),
                         small.height(), argv[2], n);
            return 2;
        }
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const bool inside = x / n < small.width() && y / n < small.height();
                count += At(image, x, y) != (inside ? At(small, x / n, y / n) : 0);
            }
    } else {
        std::fprintf(stderr, "png_check: unknown request %s\n", what);
        return 2;
    }
    std::printf("%ld\n", count);
    return 0;
}
