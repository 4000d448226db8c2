// Build-time tool: turns the program's icon (an XPM image) into one square PNG of the given
// size, scaled by whole source pixels (nearest neighbour) so a 32x32 icon stays crisp at the
// desktop's larger sizes.
//
//   cosmoria_icon_png INPUT.xpm OUTPUT.png SIZE
#include <QImage>
#include <QSaveFile>
#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: cosmoria_icon_png INPUT.xpm OUTPUT.png SIZE\n");
        return 2;
    }
    char* end = nullptr;
    long size = std::strtol(argv[3], &end, 10);
    if (end == argv[3] || *end != '\0' || size < 1 || size > 1024) {
        std::fprintf(stderr, "cosmoria_icon_png: SIZE must be a whole number from 1 to 1024: %s\n", argv[3]);
        return 2;
    }
    QImage source;
    if (!source.load(QString::fromLocal8Bit(argv[1]), "XPM") || source.isNull()) {
        std::fprintf(stderr, "cosmoria_icon_png: cannot read %s as an XPM image\n", argv[1]);
        return 1;
    }
    if (source.width() != source.height()) {
        std::fprintf(stderr, "cosmoria_icon_png: %s is %dx%d, not square\n", argv[1], source.width(),
                     source.height());
        return 1;
    }
    // ARGB keeps the XPM's transparent colour ("None") transparent in the PNG.
    QImage scaled = source.convertToFormat(QImage::Format_ARGB32)
                        .scaled(static_cast<int>(size), static_cast<int>(size), Qt::IgnoreAspectRatio,
                                Qt::FastTransformation);
    // Through a temporary file, so an interrupted build never leaves a truncated icon behind.
    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || !scaled.save(&out, "PNG") || !out.commit()) {
        std::fprintf(stderr, "cosmoria_icon_png: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
