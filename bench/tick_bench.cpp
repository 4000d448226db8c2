// The simulation's phases at their heaviest load, beside the floor they are compared with:
// eight galaxy records of 349 stars each (22,336 star pulls a tick), trails off, drawing into
// a 1920 x 1080 surface; the floor is the same number of independent divisions and square
// roots and nothing else.
#include "config/settings.h"
#include "platform/core/objects.h"
#include "platform/core/testing.h"
#include "sim/palette.h"
#include "sim/random.h"
#include "sim/reset.h"
#include "sim/tick.h"
#include "sim/universe.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int Galaxies = 8;
constexpr int StarsEach = 349;

// A reset gives 175..349 stars; fill every array to 349 with copies of the disk's stars, each
// nudged so that no two share a position.
void FillEveryGalaxy() {
    for (int i = 0; i < Galaxies; ++i) {
        Galaxy& g = Universe.GalaxyTable[i];
        for (int j = g.StarCount; j < StarsEach; ++j) {
            g.Stars[j] = g.Stars[j % g.StarCount];
            g.Stars[j].Position.x += 1e-4 * (j - g.StarCount + 1);
            g.Stars[j].Colour = g.BaseColour + j % 32;
        }
        g.StarCount = StarsEach;
    }
}

HWND HeaviestScene() {
    static HWND window = nullptr;
    if (window != nullptr) return window;
    window = CreateWindowObject(nullptr, 1920, 1080);
    // As the saver's surface once its first frame is shown, and the render's before its first tick.
    window->surface.UseHugePages(false);
    SaverSettings = SaverSettingsRecord{20, 0, Galaxies, 0, 0, 1, 1};
    SeedRandom(1);
    SetUpUniverse(window, 0, Galaxies, 1);
    BuildHuePalette();
    StepUniverse(window);
    FillEveryGalaxy();
    return window;
}

// The scene 300 ticks in, when the galaxies meet and nearly every star is on screen; each
// measured run plays the 100 ticks that follow from this state.
struct Snapshot {
    UniverseRecord universe;
    std::vector<Star> stars[Galaxies];
};

const Snapshot& Encounter() {
    static Snapshot snapshot;
    static bool taken = false;
    if (!taken) {
        HWND window = HeaviestScene();
        for (int t = 0; t < 300; ++t) StepUniverse(window);
        snapshot.universe = Universe;
        for (int i = 0; i < Galaxies; ++i)
            snapshot.stars[i].assign(Universe.GalaxyTable[i].Stars, Universe.GalaxyTable[i].Stars + StarsEach);
        taken = true;
    }
    return snapshot;
}

void Restore(const Snapshot& s) {
    Star* arrays[Galaxies];
    for (int i = 0; i < Galaxies; ++i) arrays[i] = Universe.GalaxyTable[i].Stars;
    Universe = s.universe;
    for (int i = 0; i < Galaxies; ++i) {
        Universe.GalaxyTable[i].Stars = arrays[i];
        std::copy(s.stars[i].begin(), s.stars[i].end(), arrays[i]);
    }
}

constexpr int TicksPerRun = 100;

void RunTicks(benchmark::State& state, bool drawing) {
    HWND window = HeaviestScene();
    const Snapshot& encounter = Encounter();
    double changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Restore(encounter);
        if (!drawing) {
            // Erase and plot then fall outside an empty plot area.
            Universe.ClipRight = -1000000;
            Universe.ClipBottom = -1000000;
        }
        window->surface.ClearChanges();
        state.ResumeTiming();
        for (int t = 0; t < TicksPerRun; ++t) {
            StepUniverse(window);
            changed += static_cast<double>(window->surface.changed.size());
            window->surface.ClearChanges();
        }
    }
    // Times are per run of 100 ticks; the counters say what one tick does.
    state.counters["ticks_per_run"] = TicksPerRun;
    state.counters["star_pulls_per_tick"] = Galaxies * Galaxies * StarsEach;
    state.counters["pixels_changed_per_tick"] =
        benchmark::Counter(changed / TicksPerRun, benchmark::Counter::kAvgIterations);
}

void BM_Tick(benchmark::State& state) { RunTicks(state, true); }
BENCHMARK(BM_Tick)->Unit(benchmark::kMicrosecond);

// The tick as a processor without AVX2 runs it: two doubles a register.
void BM_TickBaseline(benchmark::State& state) {
    platform_testing::Fail().processorFeature.remaining = 0;
    RunTicks(state, true);
    platform_testing::Fail().processorFeature.remaining = -1;
}
BENCHMARK(BM_TickBaseline)->Unit(benchmark::kMicrosecond);

// The tick as a processor with AVX2 but without AVX-512 runs it: four doubles a register.
void BM_TickAvx2(benchmark::State& state) {
    platform_testing::Fail().processorAvx512.remaining = 0;
    RunTicks(state, true);
    platform_testing::Fail().processorAvx512.remaining = -1;
}

void BM_TickWithoutDrawing(benchmark::State& state) { RunTicks(state, false); }
BENCHMARK(BM_TickWithoutDrawing)->Unit(benchmark::kMicrosecond);

// Drawing alone: one erase and one plot per star through the platform, as a tick makes them.
void BM_Drawing(benchmark::State& state) {
    HWND window = HeaviestScene();
    HDC dc = GetDC(window);
    for (auto _ : state) {
        for (int i = 0; i < Galaxies; ++i) {
            const Galaxy& g = Universe.GalaxyTable[i];
            for (int j = 0; j < g.StarCount; ++j) {
                const Star& s = g.Stars[j];
                SetPixelV(dc, s.ScreenX, s.ScreenY, 0);
                SetPixelV(dc, s.ScreenX + 1, s.ScreenY, PALETTEINDEX(static_cast<WORD>(s.Colour)));
            }
        }
        window->surface.ClearChanges();
    }
}
BENCHMARK(BM_Drawing);

void BM_Reset(benchmark::State& state) {
    HWND window = HeaviestScene();
    HDC dc = GetDC(window);
    for (auto _ : state) ResetUniverse(window, dc);
    FillEveryGalaxy();
}
BENCHMARK(BM_Reset);

// The floor: 22,336 independent square roots and divisions, the arithmetic a tick cannot
// avoid; as the compiler vectorises it at the baseline width (SSE2 on x86-64: two doubles a
// register), at four doubles a register where the processor has AVX2, and one at a time.
constexpr int FloorCount = Galaxies * Galaxies * StarsEach;

void Floor(const double* __restrict r2, double* __restrict out) {
    for (int i = 0; i < FloorCount; ++i) out[i] = 500.0 / (r2[i] * std::sqrt(r2[i]));
}

#if defined(__x86_64__)
// AVX2 without FMA, as the tick's wide path is built.
__attribute__((target("avx2"))) void FloorAvx2(const double* __restrict r2, double* __restrict out) {
    for (int i = 0; i < FloorCount; ++i) out[i] = 500.0 / (r2[i] * std::sqrt(r2[i]));
}

// Eight doubles a register, as the tick's AVX-512 path is built (no FMA either).
__attribute__((target("avx512f"))) void FloorAvx512(const double* __restrict r2, double* __restrict out) {
    for (int i = 0; i < FloorCount; ++i) out[i] = 500.0 / (r2[i] * std::sqrt(r2[i]));
}
#endif

__attribute__((optimize("no-tree-vectorize"))) void FloorScalar(const double* r2, double* out) {
    for (int i = 0; i < FloorCount; ++i) out[i] = 500.0 / (r2[i] * std::sqrt(r2[i]));
}

// Times are per run of 100 floors, to compare with the runs of 100 ticks.
void RunFloor(benchmark::State& state, void (*floor)(const double*, double*)) {
    std::vector<double> r2(FloorCount), out(FloorCount);
    for (int i = 0; i < FloorCount; ++i) r2[i] = 0.01 + 1e-5 * i;
    for (auto _ : state) {
        for (int t = 0; t < TicksPerRun; ++t) {
            floor(r2.data(), out.data());
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
    }
}

// The star pulls' arithmetic alone, in the written grouping, over independent arrays: what the
// tick's physics costs without records, drawing or anything else around it; at the baseline
// width and, where the processor has it, at AVX2's.
inline void StarPulls(const double* __restrict p, double* __restrict v) {
    const double g[Galaxies][4] = {{0.1, 0.2, 0.3, 500}, {-0.2, 0.1, 0.0, 300}, {0.3, -0.3, 0.1, 800},
                                   {0.0, 0.4, -0.2, 100}, {-0.4, -0.1, 0.2, 950}, {0.2, 0.0, -0.3, 20},
                                   {-0.1, 0.3, 0.4, 640}, {0.4, -0.2, -0.1, 410}};
    constexpr int n = Galaxies * StarsEach;
    for (int k = 0; k < Galaxies; ++k)
        for (int i = 0; i < n; ++i) {
            double dx = g[k][0] - p[i], dy = g[k][1] - p[n + i], dz = g[k][2] - p[2 * n + i];
            double r2 = (dz * dz + dx * dx) + dy * dy;
            double f = ((g[k][3] / (r2 * std::sqrt(r2))) * 0.005) * 0.001;
            v[i] = v[i] + dx * f;
            v[n + i] = v[n + i] + dy * f;
            v[2 * n + i] = v[2 * n + i] + dz * f;
        }
}

void StarPullsAlone(const double* __restrict p, double* __restrict v) { StarPulls(p, v); }

#if defined(__x86_64__)
__attribute__((target("avx2"), flatten)) void StarPullsAloneAvx2(const double* __restrict p, double* __restrict v) {
    StarPulls(p, v);
}
#endif

void RunStarPulls(benchmark::State& state, void (*pulls)(const double*, double*)) {
    constexpr int n = Galaxies * StarsEach;
    std::vector<double> p(3 * n), v(3 * n, 0.0);
    for (int i = 0; i < 3 * n; ++i) p[i] = 0.5 * std::sin(0.37 * i);
    for (auto _ : state) {
        for (int t = 0; t < TicksPerRun; ++t) {
            pulls(p.data(), v.data());
            benchmark::DoNotOptimize(v.data());
            benchmark::ClobberMemory();
        }
    }
}

void BM_StarPullsAlone(benchmark::State& state) { RunStarPulls(state, StarPullsAlone); }
BENCHMARK(BM_StarPullsAlone)->Unit(benchmark::kMicrosecond);

void BM_Floor(benchmark::State& state) { RunFloor(state, Floor); }
BENCHMARK(BM_Floor)->Unit(benchmark::kMicrosecond);

void BM_FloorScalar(benchmark::State& state) { RunFloor(state, FloorScalar); }
BENCHMARK(BM_FloorScalar)->Unit(benchmark::kMicrosecond);

#if defined(__x86_64__)
void BM_FloorAvx2(benchmark::State& state) { RunFloor(state, FloorAvx2); }
void BM_StarPullsAloneAvx2(benchmark::State& state) { RunStarPulls(state, StarPullsAloneAvx2); }
// Registered only where the processor has AVX2.
const bool avx2Registered =
    __builtin_cpu_supports("avx2") &&
    benchmark::RegisterBenchmark("BM_TickAvx2", BM_TickAvx2)->Unit(benchmark::kMicrosecond) &&
    benchmark::RegisterBenchmark("BM_FloorAvx2", BM_FloorAvx2)->Unit(benchmark::kMicrosecond) &&
    benchmark::RegisterBenchmark("BM_StarPullsAloneAvx2", BM_StarPullsAloneAvx2)->Unit(benchmark::kMicrosecond);
void BM_FloorAvx512(benchmark::State& state) { RunFloor(state, FloorAvx512); }
// Registered only where the processor has AVX-512F.
const bool avx512Registered =
    __builtin_cpu_supports("avx512f") &&
    benchmark::RegisterBenchmark("BM_FloorAvx512", BM_FloorAvx512)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
