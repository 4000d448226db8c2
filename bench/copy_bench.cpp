// A Wayland commit's copy of the pixels a buffer lacks into it (CopyScaledPixels), as a scene
// makes it: some 6,000 pixels scattered over a 1920 x 1080 surface of a byte a pixel, each into
// a buffer of a word a pixel as itself (scale 1) or as a 2 x 2 block (scale 2), with the caches
// cooled before each copy as the 20 ms between ticks cool them.
#include "platform/core/objects.h"
#include "platform/core/scaled_copy.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int Width = 1920, Height = 1080;
constexpr size_t Listed = 6000;
constexpr uint32_t Opaque = 0xFF000000u;

void BM_CopyScaledPixels(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    Surface surface;
    if (!surface.Resize(Width, Height)) {
        state.SkipWithError("no surface");
        return;
    }
    std::mt19937 random(1);
    const size_t total = static_cast<size_t>(Width) * Height;
    // Black and 200 hues, as a scene's palette has them: the surface stays a byte a pixel.
    for (size_t i = 0; i < total; i += 97) surface.Put(i, 0x010203u * (random() % 200 + 1));
    std::vector<uint32_t> indices(Listed);
    for (uint32_t& i : indices) i = static_cast<uint32_t>(random() % total);
    const size_t stride = static_cast<size_t>(Width) * scale;
    std::vector<uint32_t> device(stride * Height * scale);
    std::vector<char> other(64 << 20);
    char fill = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::memset(other.data(), ++fill, other.size());
        state.ResumeTiming();
        CopyScaledPixels(surface, indices.data(), indices.size(), scale, device.data(), stride, Opaque);
        benchmark::DoNotOptimize(device.data());
    }
}
// A fixed count: each copy waits behind 64 MB of writes that cool the caches.
BENCHMARK(BM_CopyScaledPixels)->Arg(1)->Arg(2)->Iterations(400)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
