// Reads a screenshot written by xwd and counts, inside and outside a rectangle, the pixels that
// are colours of the saver's hue palette (taken from the program's own palette builder), black,
// or anything else. Prints one line:
//   hue_in=N black_in=N other_in=N hue_out=N black_out=N other_out=N [alike=PERCENT]
//   xwd_check FILE.xwd X Y WIDTH HEIGHT [X2 Y2]
// With X2 Y2: how alike the rectangle is to the one of the same size at X2,Y2, as the share of
// lit 16-pixel cells that are lit in both (of those lit in either): a scene and a copy of it a
// few ticks apart are near 100, two scenes of their own far below.
//   xwd_check FILE.xwd X Y WIDTH HEIGHT --blocks N
// With --blocks N, also: lit=B, the NxN blocks of the rectangle (counted from X,Y) holding
// anything but black, and mixed=K, how many of them are not of one colour throughout: a scene
// drawn at scale N shows none mixed.
//   xwd_check FILE.xwd X Y WIDTH HEIGHT --colour RRGGBB
// With --colour, also: colour_in=N colour_out=M, the pixels of exactly that colour inside and
// outside the rectangle (whatever else they are counted as).
//   xwd_check FILE.xwd X Y WIDTH HEIGHT --gradient
// With --gradient, also: gradient_in=N, the pixels of the rectangle that show gradient.h's
// picture as a window there shows it (pixel X,Y its first).
#include "gradient.h"
#include "platform/win.h"
#include "sim/palette.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

uint32_t Big32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

int Shift(uint32_t mask) {
    int s = 0;
    while (mask != 0 && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const bool blocks = argc == 8 && std::string(argv[6]) == "--blocks";
    const long side = blocks ? std::atol(argv[7]) : 0;
    const bool colourGiven = argc == 8 && std::string(argv[6]) == "--colour";
    const bool gradient = argc == 7 && std::string(argv[6]) == "--gradient";
    char* colourEnd = nullptr;
    const uint32_t colour = colourGiven ? static_cast<uint32_t>(std::strtoul(argv[7], &colourEnd, 16)) : 0;
    if ((argc != 6 && argc != 8 && !gradient) || (blocks && side < 1) ||
        (colourGiven && (std::strlen(argv[7]) != 6 || colourEnd == nullptr || *colourEnd != '\0'))) {
        std::fprintf(stderr,
                     "usage: xwd_check FILE.xwd X Y WIDTH HEIGHT [X2 Y2 | --blocks N | --colour RRGGBB | --gradient]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 100) {
        std::fprintf(stderr, "xwd_check: %s is no xwd file\n", argv[1]);
        return 2;
    }
    // The header is 25 big-endian words, then the window name, then the colour map.
    auto field = [&](int i) { return Big32(file.data() + 4 * i); };
    uint32_t headerSize = field(0), version = field(1), format = field(2), width = field(4), height = field(5),
             byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12), redMask = field(14),
             greenMask = field(15), blueMask = field(16), colours = field(19);
    size_t data = headerSize + 12u * colours;
    // Depth 24 comes as 32 or (from some visuals) 24 bits a pixel.
    const uint32_t pixelBytes = bitsPerPixel / 8;
    if (version != 7 || format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24) ||
        size_t{bytesPerLine} < size_t{pixelBytes} * width || file.size() < data + size_t{bytesPerLine} * height) {
        std::fprintf(stderr, "xwd_check: %s is not a 24- or 32-bit ZPixmap xwd file\n", argv[1]);
        return 2;
    }

    if (!BuildHuePalette()) {
        std::fprintf(stderr, "xwd_check: the hue palette could not be built\n");
        return 2;
    }
    std::set<uint32_t> hues;
    for (int i = 0; i < PaletteRecord->palNumEntries; ++i) {
        const PALETTEENTRY& e = PaletteRecord->palPalEntry[i];
        hues.insert((uint32_t{e.peRed} << 16) | (uint32_t{e.peGreen} << 8) | e.peBlue);
    }
    hues.erase(0);  // black is counted as black

    long rx = std::atol(argv[2]), ry = std::atol(argv[3]), rw = std::atol(argv[4]), rh = std::atol(argv[5]);
    long counts[2][3] = {};  // [inside][hue, black, other]
    const bool compare = argc == 8 && !blocks && !colourGiven;
    long ofColour[2] = {};  // [inside]
    long ofGradient = 0;
    std::vector<uint32_t> inside;  // --blocks: the rectangle's colours
    if (blocks) inside.assign(static_cast<size_t>(std::max(0L, rw * rh)), 0);
    const long ox = compare ? std::atol(argv[6]) : 0, oy = compare ? std::atol(argv[7]) : 0;
    constexpr long Cell = 16;
    const long columns = (rw + Cell - 1) / Cell, rows = (rh + Cell - 1) / Cell;
    std::vector<unsigned char> cells(static_cast<size_t>(std::max(0L, columns * rows)));  // bit 0: first, 1: other
    int rs = Shift(redMask), gs = Shift(greenMask), bs = Shift(blueMask);
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char* line = file.data() + data + size_t{bytesPerLine} * y;
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned char* p = line + size_t{pixelBytes} * x;
            uint32_t v = 0;
            for (uint32_t b = 0; b < pixelBytes; ++b)
                v |= uint32_t{p[byteOrder == 1 ? pixelBytes - 1 - b : b]} << (8 * b);
            uint32_t rgb = (((v & redMask) >> rs) << 16) | (((v & greenMask) >> gs) << 8) | ((v & blueMask) >> bs);
            bool in = long(x) >= rx && long(x) < rx + rw && long(y) >= ry && long(y) < ry + rh;
            int kind = rgb == 0 ? 1 : hues.count(rgb) ? 0 : 2;
            ++counts[in ? 1 : 0][kind];
            ofColour[in ? 1 : 0] += rgb == colour;
            ofGradient += in && rgb == Gradient(static_cast<uint32_t>(long(x) - rx), static_cast<uint32_t>(long(y) - ry));
            if (blocks && in) inside[static_cast<size_t>((long(y) - ry) * rw + (long(x) - rx))] = rgb;
            if (compare && rgb != 0) {
                for (int which = 0; which < 2; ++which) {
                    long cx = long(x) - (which ? ox : rx), cy = long(y) - (which ? oy : ry);
                    if (cx >= 0 && cx < rw && cy >= 0 && cy < rh)
                        cells[static_cast<size_t>(cy / Cell * columns + cx / Cell)] |= 1 << which;
                }
            }
        }
    }
    std::printf("hue_in=%ld black_in=%ld other_in=%ld hue_out=%ld black_out=%ld other_out=%ld", counts[1][0],
                counts[1][1], counts[1][2], counts[0][0], counts[0][1], counts[0][2]);
    if (compare) {
        long both = 0, either = 0;
        for (unsigned char c : cells) {
            both += c == 3;
            either += c != 0;
        }
        std::printf(" alike=%ld", either == 0 ? 100 : both * 100 / either);
    }
    if (blocks) {
        long lit = 0, mixed = 0;
        for (long by = 0; by < rh; by += side)
            for (long bx = 0; bx < rw; bx += side) {
                const uint32_t first = inside[static_cast<size_t>(by * rw + bx)];
                bool any = false, same = true;
                for (long y = by; y < std::min(rh, by + side); ++y)
                    for (long x = bx; x < std::min(rw, bx + side); ++x) {
                        const uint32_t rgb = inside[static_cast<size_t>(y * rw + x)];
                        any = any || rgb != 0;
                        same = same && rgb == first;
                    }
                lit += any;
                mixed += any && !same;
            }
        std::printf(" lit=%ld mixed=%ld", lit, mixed);
    }
    if (colourGiven) std::printf(" colour_in=%ld colour_out=%ld", ofColour[1], ofColour[0]);
    if (gradient) std::printf(" gradient_in=%ld", ofGradient);
    std::printf("\n");
    return 0;
}
