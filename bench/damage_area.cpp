// What a Wayland commit damages, tick by tick: the saver window on an offscreen surface of the
// given size (the settings of the profile, as the live saver reads them), TICKS timer messages,
// each tick's changes marked in 16-pixel tiles as the Wayland output marks them, and three ways
// of sending them compared: every run of changed tiles along its row (as before), the cover of
// a few rectangles (CoverTiles, platform/display/damage_cover.h), and the bounding box. For each:
// the rectangles a commit sends, the area as a share of the surface, and the rectangles of the
// region a compositor repaints on a buffer two frames old (this commit's damage and the one
// before, as bands: a region's own form, in which a compositor counts them); and the time the
// cover takes. Medians over the ticks, and the largest.
//   damage_area WIDTH HEIGHT TICKS [RECTS BAND_ROWS RECT_COST]
#include "platform/display/damage_grid.h"
#include "platform/host/saver_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {
using display::CoverLimits;
using display::DamageGrid;

// The rectangles of the union of rects as a region of bands: split at every top and bottom,
// each band's spans merged where they overlap or touch, and a band joined to the one above when
// both hold the same spans and meet.
size_t BandedCount(const std::vector<PixelRect>& rects) {
    std::vector<int> edges;
    for (const PixelRect& r : rects)
        if (r.width > 0 && r.height > 0) edges.insert(edges.end(), {r.y, r.y + r.height});
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    size_t count = 0;
    std::vector<std::pair<int, int>> above, spans;
    int aboveBottom = -1;
    for (size_t e = 0; e + 1 < edges.size(); ++e) {
        const int y0 = edges[e], y1 = edges[e + 1];
        spans.clear();
        for (const PixelRect& r : rects)
            if (r.width > 0 && r.y <= y0 && r.y + r.height >= y1) spans.push_back({r.x, r.x + r.width});
        std::sort(spans.begin(), spans.end());
        std::vector<std::pair<int, int>> merged;
        for (const auto& s : spans) {
            if (!merged.empty() && s.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, s.second);
            else
                merged.push_back(s);
        }
        if (merged.empty()) {
            above.clear();
            continue;
        }
        if (!(aboveBottom == y0 && merged == above)) count += merged.size();
        above = merged;
        aboveBottom = y1;
    }
    return count;
}

int64_t Area(const std::vector<PixelRect>& rects) {
    int64_t area = 0;
    for (const PixelRect& r : rects) area += int64_t{r.width} * r.height;
    return area;
}

PixelRect Box(const std::vector<PixelRect>& rects) {
    if (rects.empty()) return {};
    int x0 = rects[0].x, y0 = rects[0].y, x1 = x0, y1 = y0;
    for (const PixelRect& r : rects) {
        x0 = std::min(x0, r.x), y0 = std::min(y0, r.y);
        x1 = std::max(x1, r.x + r.width), y1 = std::max(y1, r.y + r.height);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t m = v.size();
    return m % 2 ? v[m / 2] : (v[m / 2 - 1] + v[m / 2]) / 2;
}

struct Way {
    explicit Way(const char* n) : name(n) {}
    const char* name;
    std::vector<double> rects, area, twoFrames;
    std::vector<PixelRect> before;
    void Add(const std::vector<PixelRect>& sent, double surfaceArea) {
        rects.push_back(double(sent.size()));
        area.push_back(double(Area(sent)) / surfaceArea * 100);
        std::vector<PixelRect> both = sent;
        both.insert(both.end(), before.begin(), before.end());
        twoFrames.push_back(double(BandedCount(both)));
        before = sent;
    }
    void Print() const {
        std::printf("  %-14s rects %6.1f (most %4.0f)   area %5.2f %% (most %5.2f %%)   two frames' region %6.1f rects\n",
                    name, Median(rects), *std::max_element(rects.begin(), rects.end()), Median(area),
                    *std::max_element(area.begin(), area.end()), Median(twoFrames));
    }
};

double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 7) {
        std::fprintf(stderr, "usage: damage_area WIDTH HEIGHT TICKS [RECTS BAND_ROWS RECT_COST]\n");
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    const long ticks = std::atol(argv[3]);
    CoverLimits limits;
    if (argc == 7) limits = {std::atoi(argv[4]), std::atoi(argv[5]), std::atol(argv[6])};
    if (width <= 0 || height <= 0 || ticks <= 0 || limits.rects <= 0 || limits.bandRows <= 0) {
        std::fprintf(stderr, "damage_area: sizes, ticks and limits are positive numbers\n");
        return 2;
    }
    constexpr int TileSize = 16;  // as the Wayland output's
    SetSaverMode(SaverMode::Offscreen);
    HWND window = HostCreateSaverWindow(width, height);
    if (window == nullptr || window->timers.empty()) {
        std::fprintf(stderr, "damage_area: the saver window could not be created\n");
        return 1;
    }
    DamageGrid runsGrid, coverGrid;
    Way runs("tile runs"), cover("cover"), box("bounding box");
    std::vector<double> micros;
    const double surfaceArea = double(width) * height;
    runsGrid.Reset(width, height, TileSize);
    coverGrid.Reset(width, height, TileSize);
    for (long t = 0; t < ticks; ++t) {
        HostSendMessage(window, WM_TIMER, window->timers.front().id, 0);
        Surface& s = window->surface;
        s.Flush();
        if (s.wholeChanged) {
            runsGrid.MarkAll();
            coverGrid.MarkAll();
        } else {
            for (uint32_t index : s.changed) runsGrid.MarkPixel(index), coverGrid.MarkPixel(index);
        }
        s.ClearChanges();
        if (runsGrid.Empty()) continue;
        const std::vector<PixelRect> sentRuns = runsGrid.Take();
        const double start = Now();
        const std::vector<PixelRect> sentCover = coverGrid.TakeCover(limits);
        micros.push_back((Now() - start) * 1e6);
        runs.Add(sentRuns, surfaceArea);
        cover.Add(sentCover, surfaceArea);
        box.Add({Box(sentRuns)}, surfaceArea);
    }
    HostDestroySaverWindow(window);
    if (micros.empty()) {
        std::fprintf(stderr, "damage_area: no tick changed a pixel\n");
        return 1;
    }
    std::printf("damage of %zu commits on %dx%d in %d-pixel tiles, medians (cover: at most %d rects, bands on %d tile rows, "
                "a rect weighing %lld tiles)\n",
                micros.size(), width, height, TileSize, limits.rects, limits.bandRows,
                static_cast<long long>(limits.rectCost));
    runs.Print();
    cover.Print();
    box.Print();
    std::printf("  the cover took %.1f us a commit (most %.1f us)\n", Median(micros),
                *std::max_element(micros.begin(), micros.end()));
    return 0;
}
