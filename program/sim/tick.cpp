// One simulation tick. The order is binding, because the positions each pull sees depend on
// it: galaxy by galaxy, each of its stars is pulled by every galaxy record (its own included),
// drifts, is erased, projected, wrapped and plotted; then the galaxy's pairs with the higher
// records are pulled and it drifts. So while galaxy i's stars move, records 0..i-1 have already
// drifted this tick and the rest have not.
//
// Every operation is one IEEE double operation in the grouping written (the build forbids
// contraction into fused multiply-adds). The pull's difference vector lives in registers
// rather than in Universe.Delta; the values are the same.
#include "sim/tick.h"

#include "config/settings.h"
#include "sim/palette.h"
#include "sim/reset.h"
#include "sim/universe.h"

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The stars of one galaxy are independent of each other during its pass: the galaxy records
// they are pulled by stand still until all of them have moved. So a chunk of stars is pulled
// at once, two stars to a vector register, by every galaxy record in turn before the chunk's
// stars go back to their records. Each lane does exactly the star pull's operations in the
// written order (IEEE square root and division are exact in every lane), so the results are
// bit for bit those of one star at a time.
typedef double Pair __attribute__((vector_size(16)));
constexpr int PairsPerChunk = 4;
constexpr int ChunkStars = 2 * PairsPerChunk;

inline Pair SquareRoot(Pair v) {
#if defined(__SSE2__)
    return _mm_sqrt_pd(v);
#else
    return Pair{std::sqrt(v[0]), std::sqrt(v[1])};
#endif
}

inline Pair Both(double v) { return Pair{v, v}; }

struct Chunk {
    Pair px[PairsPerChunk], py[PairsPerChunk], pz[PairsPerChunk];
    Pair vx[PairsPerChunk], vy[PairsPerChunk], vz[PairsPerChunk];
};

// Lanes past the galaxy's last star repeat its first, so they compute ordinary numbers.
inline void LoadChunk(Chunk& c, const Star* stars, int n) {
    for (int p = 0; p < PairsPerChunk; ++p) {
        const Star& a = stars[2 * p < n ? 2 * p : 0];
        const Star& b = stars[2 * p + 1 < n ? 2 * p + 1 : 0];
        c.px[p] = Pair{a.Position.x, b.Position.x};
        c.py[p] = Pair{a.Position.y, b.Position.y};
        c.pz[p] = Pair{a.Position.z, b.Position.z};
        c.vx[p] = Pair{a.Velocity.x, b.Velocity.x};
        c.vy[p] = Pair{a.Velocity.y, b.Velocity.y};
        c.vz[p] = Pair{a.Velocity.z, b.Velocity.z};
    }
}

// The star pull: Newtonian, no softening. A star on a galaxy's point gets 0 * inf = NaN and
// keeps it until the next rebuild.
inline void PullChunk(Chunk& c, const Galaxy* galaxies, INT galaxyCount, double timeStep) {
    const Pair step = Both(timeStep), gravity = Both(GravityConstant);
    for (INT k = 0; k < galaxyCount; ++k) {
        const Galaxy& g = galaxies[k];
        const Pair gx = Both(g.Position.x), gy = Both(g.Position.y), gz = Both(g.Position.z);
        const Pair mass = Both(g.Mass);
        for (int p = 0; p < PairsPerChunk; ++p) {
            Pair dx = gx - c.px[p];
            Pair dy = gy - c.py[p];
            Pair dz = gz - c.pz[p];
            Pair r2 = (dz * dz + dx * dx) + dy * dy;
            Pair f = ((mass / (r2 * SquareRoot(r2))) * step) * gravity;
            c.vx[p] = c.vx[p] + dx * f;
            c.vy[p] = c.vy[p] + dy * f;
            c.vz[p] = c.vz[p] + dz * f;
        }
    }
    for (int p = 0; p < PairsPerChunk; ++p) {
        c.px[p] = c.vx[p] * step + c.px[p];
        c.py[p] = c.vy[p] * step + c.py[p];
        c.pz[p] = c.vz[p] * step + c.pz[p];
    }
}

inline void Drift(Vector3& position, const Vector3& velocity, double timeStep) {
    position.x = velocity.x * timeStep + position.x;
    position.y = velocity.y * timeStep + position.y;
    position.z = velocity.z * timeStep + position.z;
}

inline bool InPlotArea(INT x, INT y) {
    const UniverseRecord& U = Universe;
    return U.ClipLeft <= x && x <= U.ClipRight - U.DrawSize && U.ClipTop <= y &&
           y <= U.ClipBottom - U.DrawSize;
}

inline void EraseStar(HDC context, const Star& s, INT erase) {
    if (InPlotArea(s.ScreenX, s.ScreenY) && erase == 0) SetPixelV(context, s.ScreenX, s.ScreenY, 0);
}

// Only the product is truncated (toward zero); the middle is added after, wrapping at 32 bits.
inline INT ProjectAxis(double position, double scale, INT middle) {
    return static_cast<INT>(static_cast<uint32_t>(TruncateToInt(position * scale)) +
                            static_cast<uint32_t>(middle));
}

inline void ProjectStar(Star& s) {
    s.ScreenX = ProjectAxis(s.Position.x, Universe.Scale, Universe.MidX);
    s.ScreenY = ProjectAxis(s.Position.y, Universe.Scale, Universe.MidY);
}

// Pins only the stored screen coordinates; the star's world position stays outside, so it is
// pinned again every tick until its own motion brings it back.
inline void WrapStar(Star& s) {
    const UniverseRecord& U = Universe;
    if (s.ScreenX < U.ClipLeft) s.ScreenX = U.ClipRight;
    if (s.ScreenX > U.ClipRight) s.ScreenX = U.ClipLeft;
    if (s.ScreenY > U.ClipBottom) s.ScreenY = U.ClipTop;
    if (s.ScreenY < U.ClipTop) s.ScreenY = U.ClipBottom;
}

inline void PlotStar(HDC context, const Star& s) {
    if (InPlotArea(s.ScreenX, s.ScreenY))
        SetPixelV(context, s.ScreenX, s.ScreenY, PALETTEINDEX(static_cast<WORD>(s.Colour)));
}

// Each gains the same momentum toward the other; both positions are from the tick's start.
inline void PullPair(Galaxy& gi, Galaxy& gk, double timeStep) {
    double dx = gk.Position.x - gi.Position.x;
    double dy = gk.Position.y - gi.Position.y;
    double dz = gk.Position.z - gi.Position.z;
    double r2 = (dz * dz + dx * dx) + dy * dy;
    double f = (((gi.Mass * gk.Mass) / (r2 * std::sqrt(r2))) * timeStep) * GravityConstant;
    dx = dx * f;
    dy = dy * f;
    dz = dz * f;
    gi.Velocity.x = dx / gi.Mass + gi.Velocity.x;
    gi.Velocity.y = dy / gi.Mass + gi.Velocity.y;
    gi.Velocity.z = dz / gi.Mass + gi.Velocity.z;
    gk.Velocity.x = gk.Velocity.x - dx / gk.Mass;
    gk.Velocity.y = gk.Velocity.y - dy / gk.Mass;
    gk.Velocity.z = gk.Velocity.z - dz / gk.Mass;
}

}  // namespace

void StepUniverse(HWND window) {
    HDC context = GetDC(window);
    SelectPalette(context, HuePalette, FALSE);
    RealizePalette(context);

    if (Universe.NeedsReset) ResetUniverse(window, context);

    UniverseRecord& U = Universe;
    const INT galaxyCount = U.GalaxyCount;
    const double timeStep = U.TimeStep;
    const INT erase = SaverSettings.Erase;
    const INT wrap = SaverSettings.Wrap;
    for (INT i = 0; i < galaxyCount; ++i) {
        Galaxy& g = U.GalaxyTable[i];
        for (INT first = 0; first < g.StarCount; first += ChunkStars) {
            const int n = g.StarCount - first < ChunkStars ? g.StarCount - first : ChunkStars;
            Chunk c;
            LoadChunk(c, g.Stars + first, n);
            PullChunk(c, U.GalaxyTable, galaxyCount, timeStep);
            // Drawing stays one star at a time, in order: a star's erase may black out a pixel
            // that an earlier star plotted in this tick.
            for (int l = 0; l < n; ++l) {
                Star& s = g.Stars[first + l];
                s.Position = {c.px[l / 2][l % 2], c.py[l / 2][l % 2], c.pz[l / 2][l % 2]};
                s.Velocity = {c.vx[l / 2][l % 2], c.vy[l / 2][l % 2], c.vz[l / 2][l % 2]};
                EraseStar(context, s, erase);
                ProjectStar(s);
                if (wrap) WrapStar(s);
                PlotStar(context, s);
            }
        }
        for (INT k = i + 1; k < galaxyCount; ++k) PullPair(g, U.GalaxyTable[k], timeStep);
        Drift(g.Position, g.Velocity, timeStep);
    }

    U.StepCount += 1;
    if (U.StepCount > 4 * U.EncounterSteps) U.NeedsReset = 1;
    ReleaseDC(window, context);
}
