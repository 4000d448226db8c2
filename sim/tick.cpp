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
#include "saver/palette.h"
#include "sim/reset.h"
#include "sim/universe.h"

#include <cmath>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

// The stars of one galaxy are independent of each other during its pass: the galaxy records
// they are pulled by stand still until all of them have moved. So a chunk of stars is pulled
// at once, several stars to a vector register (two doubles everywhere, four where the processor
// has AVX2), by every galaxy record in turn before the chunk's stars go back to their records.
// Each lane does exactly the star pull's operations in the written order (IEEE square root and
// division are exact in every lane, and the wide path is compiled without fused multiply-adds
// like the rest), so the results are bit for bit those of one star at a time.
typedef double Two __attribute__((vector_size(16)));
typedef double Four __attribute__((vector_size(32)));

template <typename Lanes>
constexpr int Width = sizeof(Lanes) / sizeof(double);

// Enough stars that the square roots and divisions of one galaxy record's pulls keep the
// divider busy while the next ones are prepared.
constexpr int ChunkStars = 32;

template <typename Lanes>
struct Chunk {
    static constexpr int Vectors = ChunkStars / Width<Lanes>;
    int vectors;  // in use: the stars of the chunk, rounded up to whole vectors
    Lanes px[Vectors], py[Vectors], pz[Vectors];
    Lanes vx[Vectors], vy[Vectors], vz[Vectors];
};

// What one galaxy pass's star moves need to know.
struct Pass {
    HDC context;
    const Galaxy* galaxies;
    INT galaxyCount;
    double timeStep;
    double scale;
};

// The products Position * Scale of a chunk's stars, truncated; the projection adds the middle.
struct Truncated {
    INT x[ChunkStars];
    INT y[ChunkStars];
};

// ---- lanes: square root, records to lanes and back, truncation; per register width.

inline void SquareRoot(Two& v) {
#if defined(__SSE2__)
    v = _mm_sqrt_pd(v);
#else
    v = Two{std::sqrt(v[0]), std::sqrt(v[1])};
#endif
}

// The stars a vector's lanes hold; lanes past the chunk's last star repeat the vector's first,
// so they compute ordinary numbers that are never stored.
template <int N>
inline void LaneStars(const Star* (&lane)[N], const Star* stars, int first, int n) {
    if (first + N <= n) {
        for (int l = 0; l < N; ++l) lane[l] = stars + first + l;
        return;
    }
    for (int l = 0; l < N; ++l) lane[l] = stars + (first + l < n ? first + l : first);
}

#if defined(__SSE2__)
inline void Gather(Chunk<Two>& c, int v, const Star* stars, int n) {
    const Star* s[2];
    LaneStars(s, stars, 2 * v, n);
    const Two a0 = _mm_loadu_pd(&s[0]->Position.x), b0 = _mm_loadu_pd(&s[1]->Position.x);
    const Two a1 = _mm_loadu_pd(&s[0]->Position.z), b1 = _mm_loadu_pd(&s[1]->Position.z);
    const Two a2 = _mm_loadu_pd(&s[0]->Velocity.y), b2 = _mm_loadu_pd(&s[1]->Velocity.y);
    c.px[v] = _mm_unpacklo_pd(a0, b0);
    c.py[v] = _mm_unpackhi_pd(a0, b0);
    c.pz[v] = _mm_unpacklo_pd(a1, b1);
    c.vx[v] = _mm_unpackhi_pd(a1, b1);
    c.vy[v] = _mm_unpacklo_pd(a2, b2);
    c.vz[v] = _mm_unpackhi_pd(a2, b2);
}

inline void Scatter(const Chunk<Two>& c, int v, Star* stars, int n) {
    Star* s = stars + 2 * v;
    _mm_storeu_pd(&s[0].Position.x, _mm_unpacklo_pd(c.px[v], c.py[v]));
    _mm_storeu_pd(&s[0].Position.z, _mm_unpacklo_pd(c.pz[v], c.vx[v]));
    _mm_storeu_pd(&s[0].Velocity.y, _mm_unpacklo_pd(c.vy[v], c.vz[v]));
    if (2 * v + 1 == n) return;
    _mm_storeu_pd(&s[1].Position.x, _mm_unpackhi_pd(c.px[v], c.py[v]));
    _mm_storeu_pd(&s[1].Position.z, _mm_unpackhi_pd(c.pz[v], c.vx[v]));
    _mm_storeu_pd(&s[1].Velocity.y, _mm_unpackhi_pd(c.vy[v], c.vz[v]));
}

// Truncation toward zero of both lanes at once while each is safely inside 32 bits; a lane
// beyond (or not a number) takes the full rule of the scalar truncation.
inline void Truncate(const Two& product, INT* out) {
    const Two magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), product);
    if (_mm_movemask_pd(_mm_cmplt_pd(magnitude, _mm_set1_pd(2147483648.0))) == 0x3) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_cvttpd_epi32(product));
        return;
    }
    for (int l = 0; l < 2; ++l) out[l] = TruncateToInt(product[l]);
}
#else
template <typename Lanes>
inline void Gather(Chunk<Lanes>& c, int v, const Star* stars, int n) {
    const Star* s[Width<Lanes>];
    LaneStars(s, stars, Width<Lanes> * v, n);
    for (int l = 0; l < Width<Lanes>; ++l) {
        c.px[v][l] = s[l]->Position.x;
        c.py[v][l] = s[l]->Position.y;
        c.pz[v][l] = s[l]->Position.z;
        c.vx[v][l] = s[l]->Velocity.x;
        c.vy[v][l] = s[l]->Velocity.y;
        c.vz[v][l] = s[l]->Velocity.z;
    }
}

template <typename Lanes>
inline void Scatter(const Chunk<Lanes>& c, int v, Star* stars, int n) {
    for (int l = 0; l < Width<Lanes> && Width<Lanes> * v + l < n; ++l) {
        Star& s = stars[Width<Lanes> * v + l];
        s.Position = {c.px[v][l], c.py[v][l], c.pz[v][l]};
        s.Velocity = {c.vx[v][l], c.vy[v][l], c.vz[v][l]};
    }
}

template <typename Lanes>
inline void Truncate(const Lanes& product, INT* out) {
    for (int l = 0; l < Width<Lanes>; ++l) out[l] = TruncateToInt(product[l]);
}
#endif

#if defined(__SSE2__)
// Four lanes, for the AVX2 path only: these are inlined into functions compiled for AVX2.
[[gnu::target("avx2")]] inline void SquareRoot(Four& v) { v = _mm256_sqrt_pd(v); }

// A star record starts with Position x, y, z and Velocity x (one 32-byte row), then Velocity
// y, z: four rows are transposed into lanes.
[[gnu::target("avx2")]] inline void Gather(Chunk<Four>& c, int v, const Star* stars, int n) {
    const Star* s[4];
    LaneStars(s, stars, 4 * v, n);
    const Four r0 = _mm256_loadu_pd(&s[0]->Position.x), r1 = _mm256_loadu_pd(&s[1]->Position.x);
    const Four r2 = _mm256_loadu_pd(&s[2]->Position.x), r3 = _mm256_loadu_pd(&s[3]->Position.x);
    const Four t0 = _mm256_unpacklo_pd(r0, r1), t1 = _mm256_unpackhi_pd(r0, r1);
    const Four t2 = _mm256_unpacklo_pd(r2, r3), t3 = _mm256_unpackhi_pd(r2, r3);
    c.px[v] = _mm256_permute2f128_pd(t0, t2, 0x20);
    c.pz[v] = _mm256_permute2f128_pd(t0, t2, 0x31);
    c.py[v] = _mm256_permute2f128_pd(t1, t3, 0x20);
    c.vx[v] = _mm256_permute2f128_pd(t1, t3, 0x31);
    const Four u0 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&s[0]->Velocity.y)),
                                         _mm_loadu_pd(&s[2]->Velocity.y), 1);
    const Four u1 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&s[1]->Velocity.y)),
                                         _mm_loadu_pd(&s[3]->Velocity.y), 1);
    c.vy[v] = _mm256_unpacklo_pd(u0, u1);
    c.vz[v] = _mm256_unpackhi_pd(u0, u1);
}

[[gnu::target("avx2")]] inline void Scatter(const Chunk<Four>& c, int v, Star* stars, int n) {
    const Four t0 = _mm256_unpacklo_pd(c.px[v], c.py[v]), t1 = _mm256_unpackhi_pd(c.px[v], c.py[v]);
    const Four t2 = _mm256_unpacklo_pd(c.pz[v], c.vx[v]), t3 = _mm256_unpackhi_pd(c.pz[v], c.vx[v]);
    const Four u0 = _mm256_unpacklo_pd(c.vy[v], c.vz[v]), u1 = _mm256_unpackhi_pd(c.vy[v], c.vz[v]);
    const Four row[4] = {_mm256_permute2f128_pd(t0, t2, 0x20), _mm256_permute2f128_pd(t1, t3, 0x20),
                         _mm256_permute2f128_pd(t0, t2, 0x31), _mm256_permute2f128_pd(t1, t3, 0x31)};
    const Two tail[4] = {_mm256_castpd256_pd128(u0), _mm256_castpd256_pd128(u1),
                         _mm256_extractf128_pd(u0, 1), _mm256_extractf128_pd(u1, 1)};
    const int lanes = n - 4 * v < 4 ? n - 4 * v : 4;
    for (int l = 0; l < lanes; ++l) {
        Star& s = stars[4 * v + l];
        _mm256_storeu_pd(&s.Position.x, row[l]);
        _mm_storeu_pd(&s.Velocity.y, tail[l]);
    }
}

[[gnu::target("avx2")]] inline void Truncate(const Four& product, INT* out) {
    const Four magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), product);
    if (_mm256_movemask_pd(_mm256_cmp_pd(magnitude, _mm256_set1_pd(2147483648.0), _CMP_LT_OQ)) == 0xF) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_cvttpd_epi32(product));
        return;
    }
    for (int l = 0; l < 4; ++l) out[l] = TruncateToInt(product[l]);
}
#endif

// A chunk's drawing calls, decided star by star and made later in the same order. Deciding
// them makes no call, so the compiler keeps the tick's values in registers throughout; making
// them waits on memory (each pixel's line is fetched), which is done while the divider works
// through the next chunk's pulls.
struct Drawing {
    struct Pixel {
        INT x, y;
        COLORREF colour;
    } pixel[2 * ChunkStars];  // an erase and a plot per star at most
    int count = 0;
    int made = 0;

    // Written whether wanted or not, and kept only when wanted: no branch to mispredict.
    void Add(INT x, INT y, COLORREF colour, bool wanted) {
        pixel[count] = {x, y, colour};
        count += wanted;
    }
    // Makes the calls up to share / shares of them, in order; the last share makes the rest.
    void MakeShare(HDC context, int share, int shares) {
        const int upTo = share == shares ? count : count * share / shares;
        for (; made < upTo; ++made) SetPixelV(context, pixel[made].x, pixel[made].y, pixel[made].colour);
    }
    void Restart() { count = made = 0; }
};

// ---- the star moves of one chunk, at any width

template <typename Lanes>
inline void LoadChunk(Chunk<Lanes>& c, const Star* stars, int n) {
    c.vectors = (n + Width<Lanes> - 1) / Width<Lanes>;
    for (int v = 0; v < c.vectors; ++v) Gather(c, v, stars, n);
}

template <typename Lanes>
inline void StoreChunk(const Chunk<Lanes>& c, Star* stars, int n) {
    for (int v = 0; v < c.vectors; ++v) Scatter(c, v, stars, n);
}

// The pull of one galaxy record on every star of the chunk, added to its velocity: Newtonian,
// no softening. A star on the galaxy's point gets 0 * inf = NaN and keeps it until the next
// rebuild. Positions are left as they were, so every record pulls from the same place.
template <typename Lanes>
inline void PullChunk(Chunk<Lanes>& c, const Galaxy& g, double step) {
    const double gx = g.Position.x, gy = g.Position.y, gz = g.Position.z, mass = g.Mass;
    for (int v = 0; v < c.vectors; ++v) {
        Lanes dx = gx - c.px[v];
        Lanes dy = gy - c.py[v];
        Lanes dz = gz - c.pz[v];
        Lanes r2 = (dz * dz + dx * dx) + dy * dy;
        Lanes root = r2;
        SquareRoot(root);
        Lanes f = ((mass / (r2 * root)) * step) * GravityConstant;
        c.vx[v] = c.vx[v] + dx * f;
        c.vy[v] = c.vy[v] + dy * f;
        c.vz[v] = c.vz[v] + dz * f;
    }
}

// The drift of every star in the chunk, with the velocity after all of this tick's pulls.
template <typename Lanes>
inline void DriftChunk(Chunk<Lanes>& c, const Pass& pass) {
    const double step = pass.timeStep;
    for (int v = 0; v < c.vectors; ++v) {
        c.px[v] = c.vx[v] * step + c.px[v];
        c.py[v] = c.vy[v] * step + c.py[v];
        c.pz[v] = c.vz[v] * step + c.pz[v];
    }
}

// Only the product is truncated (toward zero); the projection adds the middle afterwards.
template <typename Lanes>
inline void TruncateChunk(const Chunk<Lanes>& c, const Pass& pass, Truncated& t) {
    const double scale = pass.scale;
    for (int v = 0; v < c.vectors; ++v) {
        Truncate(c.px[v] * scale, t.x + Width<Lanes> * v);
        Truncate(c.py[v] * scale, t.y + Width<Lanes> * v);
    }
}

// Pulls and drifts up to one chunk of stars from the first given, puts them back in their
// records and gives their truncated products; returns how many stars it moved. The calls the
// chunk before decided are made meanwhile, a share after each galaxy record's pulls.
template <typename Lanes>
inline int MoveChunk(Star* stars, int left, const Pass& pass, Truncated& t, Drawing& before) {
    const int n = left < ChunkStars ? left : ChunkStars;
    Chunk<Lanes> c;
    LoadChunk(c, stars, n);
    for (INT k = 0; k < pass.galaxyCount; ++k) {
        PullChunk(c, pass.galaxies[k], pass.timeStep);
        before.MakeShare(pass.context, k + 1, pass.galaxyCount);
    }
    DriftChunk(c, pass);
    StoreChunk(c, stars, n);
    TruncateChunk(c, pass, t);
    return n;
}

int MoveChunkTwo(Star* stars, int left, const Pass& pass, Truncated& t, Drawing& before) {
    return MoveChunk<Two>(stars, left, pass, t, before);
}

#if defined(__SSE2__)
// Everything inlined, so that the width-neutral steps are compiled for AVX2 here (and only
// here): AVX2 without FMA, so no fused multiply-add can appear.
[[gnu::target("avx2"), gnu::flatten]] int MoveChunkFour(Star* stars, int left, const Pass& pass, Truncated& t,
                                                        Drawing& before) {
    return MoveChunk<Four>(stars, left, pass, t, before);
}
#endif

typedef int (*ChunkMover)(Star*, int, const Pass&, Truncated&, Drawing&);

// The widest path the processor has, asked for every tick.
ChunkMover ChooseChunkMover() {
#if defined(__SSE2__)
    if (IsProcessorFeaturePresent(PF_AVX2_INSTRUCTIONS_AVAILABLE)) return MoveChunkFour;
#endif
    return MoveChunkTwo;
}

// ---- drawing and the galaxy records, one at a time

inline void Drift(Vector3& position, const Vector3& velocity, double timeStep) {
    position.x = velocity.x * timeStep + position.x;
    position.y = velocity.y * timeStep + position.y;
    position.z = velocity.z * timeStep + position.z;
}

// The bounds and middle of the drawing area, read once a tick: the compiler cannot know that a
// drawing call leaves the universe alone, and would read them again around every pixel.
struct Screen {
    INT left, right, top, bottom;  // ClipLeft, ClipRight, ClipTop, ClipBottom
    // Columns ClipLeft..ClipRight - DrawSize and rows ClipTop..ClipBottom - DrawSize are drawn:
    // how many of each (0 when none), so that one unsigned comparison tests both ends.
    uint64_t columns, rows;
    INT midX, midY;
};

inline uint64_t Span(INT first, INT last) {
    return last < first ? 0 : static_cast<uint64_t>(static_cast<int64_t>(last) - first + 1);
}

inline Screen ScreenOf(const UniverseRecord& U) {
    return Screen{U.ClipLeft,
                  U.ClipRight,
                  U.ClipTop,
                  U.ClipBottom,
                  Span(U.ClipLeft, U.ClipRight - U.DrawSize),
                  Span(U.ClipTop, U.ClipBottom - U.DrawSize),
                  U.MidX,
                  U.MidY};
}

// first <= v <= last: v - first, taken modulo 2^32, is below the span exactly then.
inline bool InSpan(INT v, INT first, uint64_t span) {
    return static_cast<uint32_t>(v) - static_cast<uint32_t>(first) < span;
}

inline bool InPlotArea(INT x, INT y, const Screen& area) {
    return InSpan(x, area.left, area.columns) && InSpan(y, area.top, area.rows);
}

inline void EraseStar(Drawing& d, const Star& s, INT erase, const Screen& area) {
    d.Add(s.ScreenX, s.ScreenY, 0, erase == 0 && InPlotArea(s.ScreenX, s.ScreenY, area));
}

// The middle is added to the truncated product, wrapping at 32 bits.
inline INT ProjectAxis(INT truncated, INT middle) {
    return static_cast<INT>(static_cast<uint32_t>(truncated) + static_cast<uint32_t>(middle));
}

inline void ProjectStar(Star& s, INT truncatedX, INT truncatedY, const Screen& area) {
    s.ScreenX = ProjectAxis(truncatedX, area.midX);
    s.ScreenY = ProjectAxis(truncatedY, area.midY);
}

// Pins only the stored screen coordinates; the star's world position stays outside, so it is
// pinned again every tick until its own motion brings it back.
inline void WrapStar(Star& s, const Screen& area) {
    if (s.ScreenX < area.left) s.ScreenX = area.right;
    if (s.ScreenX > area.right) s.ScreenX = area.left;
    if (s.ScreenY > area.bottom) s.ScreenY = area.top;
    if (s.ScreenY < area.top) s.ScreenY = area.bottom;
}

inline void PlotStar(Drawing& d, const Star& s, const Screen& area) {
    d.Add(s.ScreenX, s.ScreenY, PALETTEINDEX(static_cast<WORD>(s.Colour)), InPlotArea(s.ScreenX, s.ScreenY, area));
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
    const Pass pass{context, U.GalaxyTable, galaxyCount, U.TimeStep, U.Scale};
    const INT erase = SaverSettings.Erase;
    const INT wrap = SaverSettings.Wrap;
    const Screen area = ScreenOf(U);
    const ChunkMover moveChunk = ChooseChunkMover();
    Drawing d;  // the calls of the chunk last moved, made while the next one moves
    for (INT i = 0; i < galaxyCount; ++i) {
        Galaxy& g = U.GalaxyTable[i];
        for (INT first = 0, moved; first < g.StarCount; first += moved) {
            Truncated t;
            moved = moveChunk(g.Stars + first, g.StarCount - first, pass, t, d);
            // Star by star, in order: a star's erase may black out a pixel that an earlier star
            // plotted in this tick.
            d.Restart();
            for (int l = 0; l < moved; ++l) {
                Star& s = g.Stars[first + l];
                EraseStar(d, s, erase, area);
                ProjectStar(s, t.x[l], t.y[l], area);
                if (wrap) WrapStar(s, area);
                PlotStar(d, s, area);
            }
        }
        for (INT k = i + 1; k < galaxyCount; ++k) PullPair(g, U.GalaxyTable[k], pass.timeStep);
        Drift(g.Position, g.Velocity, pass.timeStep);
    }
    d.MakeShare(context, 1, 1);

    U.StepCount += 1;
    if (U.StepCount > 4 * U.EncounterSteps) U.NeedsReset = 1;
    ReleaseDC(window, context);
}
