// Which few rectangles a commit damages, given the changed tiles of a grid (damage_grid.h). A
// compositor keeps damage as a region of bands (rows of rectangles sharing their top and bottom):
// past a score or so of rectangles it repaints their bounding box (sway's, on a buffer that is
// two frames old, counts this commit's and the one before together), and it spends time on each
// one; a tick's changes, hundreds of runs of tiles around and between the galaxies, go best as
// a few rectangles around them.
//   CoverTiles: at most limits.rects rectangles, in tiles, over every changed tile with the
//     least area, each rectangle weighing limits.rectCost tiles more: bands of whole rows of
//     tiles whose edges lie on multiples of limits.bandRows, each the span of its changed
//     columns cut at up to MaxPieces - 1 of its widest gaps. Which rows make a band and how many
//     pieces each gets is chosen over the whole grid at once: a search over the lattice rows
//     and the count so far (for 1920x1080 in 16-pixel tiles, 9 rows: 45 bands to weigh, some
//     ten microseconds). The fixed lattice keeps the bands of one commit and the next alike, so
//     that the union of both is about as few rectangles. They never overlap, and come top to
//     bottom, left to right.
//   The bounding box of the changed tiles alone when no such cover is an eighth smaller: the
//     changes span it.
// Left out: the best of all covers (a rectangle is never shorter than a band, nor across bands).
#pragma once

#include "../core/scaled_copy.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace display {

// The most pieces a band is cut into: more would seldom help, and each one more multiplies the
// search's steps.
constexpr int MaxPieces = 4;

struct CoverLimits {
    int rects = 16;         // the most a commit sends: under the compositors' limits
    int bandRows = 8;       // band edges on rows of tiles that are multiples of this
    int64_t rectCost = 16;  // what one more rectangle weighs, in tiles of area
};

// marks: rows x columns bytes, row after row, non-zero where a tile changed. The rectangles are
// in tiles (x and width in columns, y and height in rows), inside the grid; none when no tile
// changed.
inline std::vector<PixelRect> CoverTiles(const uint8_t* marks, int columns, int rows, const CoverLimits& limits = {}) {
    std::vector<PixelRect> cover;
    if (columns <= 0 || rows <= 0) return cover;
    const int most = std::max(limits.rects, 1), bandRows = std::max(limits.bandRows, 1);
    const int64_t rectCost = std::max<int64_t>(limits.rectCost, 0);
    const int lattice = (rows + bandRows - 1) / bandRows;  // rows of the lattice
    const int words = (columns + 63) / 64;

    // Each lattice row's changed columns as bits, and the changed tiles' bounding box; eight
    // marks at a time, most of them being 0.
    std::vector<uint64_t> columnsOf(static_cast<size_t>(lattice) * words, 0);
    std::vector<uint8_t> filled(lattice, 0);
    int top = rows, bottom = -1;
    for (int row = 0; row < rows; ++row) {
        const uint8_t* line = marks + static_cast<size_t>(row) * columns;
        uint64_t* bits = columnsOf.data() + static_cast<size_t>(row / bandRows) * words;
        bool any = false;
        int c = 0;
        for (; c + 8 <= columns; c += 8) {
            uint64_t eight;
            std::memcpy(&eight, line + c, 8);
            if (eight == 0) continue;
            for (int b = 0; b < 8; ++b)
                if (line[c + b] != 0) bits[(c + b) / 64] |= uint64_t{1} << ((c + b) % 64);
            any = true;
        }
        for (; c < columns; ++c)
            if (line[c] != 0) {
                bits[c / 64] |= uint64_t{1} << (c % 64);
                any = true;
            }
        if (!any) continue;
        filled[row / bandRows] = 1;
        top = std::min(top, row);
        bottom = row;
    }
    if (bottom < 0) return cover;
    int left = columns, right = -1;
    for (int i = 0; i < lattice; ++i)
        for (int w = 0; w < words; ++w) {
            const uint64_t bits = columnsOf[static_cast<size_t>(i) * words + w];
            if (bits == 0) continue;
            left = std::min(left, w * 64 + __builtin_ctzll(bits));
            right = std::max(right, w * 64 + 63 - __builtin_clzll(bits));
        }
    const PixelRect box = {left, top, right - left + 1, bottom - top + 1};
    const int64_t boxArea = int64_t{box.width} * box.height;

    // The runs of set bits of a band's columns: the first column, the last, and the gaps between
    // runs as (width, first column), the widest most - 1 first (at equal widths the leftmost):
    // no band is cut into more pieces. Only gaps wider than least count: cutting a narrower one
    // would weigh more than it saves.
    struct Gap {
        int width, at;
    };
    std::vector<Gap> gaps;
    int first = 0, last = 0;
    auto runsOf = [&](const uint64_t* bits, int least) {
        gaps.clear();
        first = -1;
        int end = -1;  // one past the last run
        for (int w = 0; w < words; ++w) {
            for (uint64_t word = bits[w]; word != 0;) {
                const int shift = __builtin_ctzll(word);
                const uint64_t from = word >> shift;
                const int ones = ~from == 0 ? 64 : __builtin_ctzll(~from);  // at most 64 - shift
                const int start = w * 64 + shift, stop = start + ones;
                word = shift + ones >= 64 ? 0 : word & (~uint64_t{0} << (shift + ones));
                if (first < 0)
                    first = start;
                else if (start - end > least)  // a run going on from the word before is no gap
                    gaps.push_back({start - end, end});
                end = stop;
            }
        }
        last = end - 1;
        const size_t kept = std::min(gaps.size(), static_cast<size_t>(std::min(most, MaxPieces) - 1));
        std::partial_sort(gaps.begin(), gaps.begin() + kept, gaps.end(),
                          [](const Gap& a, const Gap& b) { return a.width != b.width ? a.width > b.width : a.at < b.at; });
    };

    // best[i][k]: the least weight covering the lattice rows above i with k rectangles (None or
    // more: none does). The
    // weights of each band in 1..most pieces are kept, so that the path is found again from the
    // bottom without remembering a step per state (which would cost the search its speed).
    constexpr int32_t None = std::numeric_limits<int32_t>::max() / 4;
    const int states = most + 1;
    std::vector<int32_t> best(static_cast<size_t>(lattice + 1) * states, None);
    auto at = [&](int i, int k) { return static_cast<size_t>(i) * states + k; };
    // weights[(i * (lattice + 1) + end) * most + j - 1]: the band of rows i..end in j pieces.
    std::vector<int32_t> weights(static_cast<size_t>(lattice) * (lattice + 1) * most, None);
    auto weightOf = [&](int i, int end, int j) -> int32_t& {
        return weights[(static_cast<size_t>(i) * (lattice + 1) + end) * most + (j - 1)];
    };
    const int32_t cost = static_cast<int32_t>(std::min<int64_t>(rectCost, None / (4 * states)));
    best[at(0, 0)] = 0;
    std::vector<uint64_t> band(words);
    for (int i = 0; i < lattice; ++i) {
        const int32_t* from = best.data() + at(i, 0);
        if (filled[i] == 0) {
            int32_t* next = best.data() + at(i + 1, 0);
            for (int k = 0; k <= most; ++k) next[k] = std::min(next[k], from[k]);
            continue;
        }
        std::fill(band.begin(), band.end(), 0);
        for (int end = i + 1; end <= lattice; ++end) {
            const uint64_t* bits = columnsOf.data() + static_cast<size_t>(end - 1) * words;
            for (int w = 0; w < words; ++w) band[w] |= bits[w];
            if (filled[end - 1] == 0) continue;  // a band never ends on an empty row: it would shrink
            const int32_t height = std::min(end * bandRows, rows) - i * bandRows;
            runsOf(band.data(), std::min(cost / height, columns));
            int32_t width = last - first + 1;
            const int pieces = std::min({static_cast<int>(gaps.size()) + 1, most, MaxPieces});
            int32_t* to = best.data() + at(end, 0);
            for (int j = 1; j <= pieces; ++j) {
                if (j > 1) width -= gaps[j - 2].width;
                const int32_t weight = height * width + cost * j;
                weightOf(i, end, j) = weight;
                for (int k = 0; k + j <= most; ++k) to[k + j] = std::min(to[k + j], from[k] + weight);
            }
        }
    }
    int count = 1;
    for (int k = 2; k <= most; ++k)
        if (best[at(lattice, k)] < best[at(lattice, count)]) count = k;

    // The cover's area (its weight less its rectangles'), against the box's.
    const int64_t area = best[at(lattice, count)] - int64_t{cost} * count;
    if (area * 8 > boxArea * 7) return {box};

    // The bands, from the bottom up, each cut where its widest gaps are: at each row, a step
    // that reaches its weight (an empty row skipped, or a band ending there).
    for (int i = lattice, k = count; i > 0;) {
        const int32_t here = best[at(i, k)];
        if (filled[i - 1] == 0 && best[at(i - 1, k)] == here) {
            --i;
            continue;
        }
        struct {
            int from = -1, pieces = 0;
        } step;
        for (int f = i - 1; f >= 0 && step.from < 0; --f) {
            if (filled[f] == 0) continue;
            for (int j = 1; j <= k; ++j) {
                const int32_t w = weightOf(f, i, j);
                if (w < None && best[at(f, k - j)] < None && best[at(f, k - j)] + w == here) {
                    step = {f, j};
                    break;
                }
            }
        }
        std::fill(band.begin(), band.end(), 0);
        for (int r = step.from; r < i; ++r)
            for (int w = 0; w < words; ++w) band[w] |= columnsOf[static_cast<size_t>(r) * words + w];
        const int32_t rowsOfBand = std::min(i * bandRows, rows) - step.from * bandRows;
        runsOf(band.data(), std::min(cost / rowsOfBand, columns));
        // The gaps left open, left to right.
        std::sort(gaps.begin(), gaps.begin() + (step.pieces - 1), [](const Gap& a, const Gap& b) { return a.at < b.at; });
        const int y = step.from * bandRows, height = std::min(i * bandRows, rows) - y;
        std::vector<PixelRect> pieces;
        int x = first;
        for (int g = 0; g + 1 < step.pieces; ++g) {
            pieces.push_back({x, y, gaps[g].at - x, height});
            x = gaps[g].at + gaps[g].width;
        }
        pieces.push_back({x, y, last + 1 - x, height});
        cover.insert(cover.begin(), pieces.begin(), pieces.end());
        k -= step.pieces;
        i = step.from;
    }
    return cover;
}

}  // namespace display
