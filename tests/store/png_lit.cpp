// Prints "LIT COLOURS" for a PNG: how many pixels are not black and how many distinct colours
// they show. The render check compares these between two renders.
#include <QImage>

#include <cstdio>
#include <set>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: png_lit FILE.png\n");
        return 2;
    }
    QImage image(QString::fromLocal8Bit(argv[1]));
    if (image.isNull()) {
        std::fprintf(stderr, "png_lit: cannot read %s\n", argv[1]);
        return 2;
    }
    image = image.convertToFormat(QImage::Format_RGB32);
    long lit = 0;
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QRgb p = image.pixel(x, y) & 0xFFFFFFu;
            if (p == 0) continue;
            ++lit;
            colours.insert(p);
        }
    std::printf("%ld %zu\n", lit, colours.size());
    return 0;
}
