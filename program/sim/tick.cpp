// One simulation tick. The order is binding, because the positions each pull sees depend on
// it: galaxy by galaxy, each of its stars is pulled by every galaxy record (its own included),
// drifts, is erased, projected, wrapped and plotted; then the galaxy's pairs with the higher
// records are pulled and it drifts. So while galaxy i's stars move, records 0..i-1 have already
// drifted this tick and the rest have not.
//
// Every operation is one IEEE double operation in the grouping written (the build forbids
// contraction into fused multiply-adds). The pull's difference vector lives in registers,
// several stars at once, and never in Universe.Delta: the values are the same.
//
// The drawing calls are the same calls in the same order as one star at a time would make
// them; they are only decided a chunk ahead, and made while the next chunk is pulled.
#include "sim/tick.h"

#include "config/settings.h"
#include "sim/palette.h"
#include "sim/reset.h"
#include "sim/universe.h"

#include <cmath>
#include <cstddef>
#if defined(__SSE2__)
// GCC 12's AVX-512 intrinsics start their results from an undefined register and warn of it
// wherever they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

namespace {

// The stars of one galaxy are independent of each other during its pass: the galaxy records
// they are pulled by stand still until all of them have moved. So a chunk of stars is moved at
// once, several stars to a vector register (two doubles everywhere, four where the processor
// has AVX2, eight where it has AVX-512 too), before the chunk's stars go back to their records
// and are drawn in order. Each lane does exactly the star pull's operations in the written
// order (IEEE square root and division are exact in every lane, and the wide paths are compiled
// without fused multiply-adds like the rest), so the results are bit for bit those of one star
// at a time.
typedef double Two __attribute__((vector_size(16)));
typedef double Four __attribute__((vector_size(32)));
typedef double Eight __attribute__((vector_size(64)));
// Screen coordinates, four stars at a time on the narrower paths.
typedef INT Quad __attribute__((vector_size(16)));
typedef uint32_t UnsignedQuad __attribute__((vector_size(16)));

template <typename Lanes>
constexpr int Width = sizeof(Lanes) / sizeof(double);

// Enough stars that their square roots and divisions keep the divider busy while the drawing
// calls of the chunk before wait on memory.
constexpr int ChunkStars = 32;

template <typename Lanes>
struct Chunk {
    static constexpr int Vectors = ChunkStars / Width<Lanes>;
    int vectors;  // in use: the stars of the chunk, rounded up to whole vectors
    Lanes px[Vectors], py[Vectors], pz[Vectors];
    Lanes vx[Vectors], vy[Vectors], vz[Vectors];
    // The rest of each record, where a width reads whole records (AVX-512): the screen
    // coordinates (x low, y high in a lane) and the colour (low), as bit patterns.
    Lanes screen[Vectors], colour[Vectors];
};

// The bounds and middle of the drawing area, read once a tick: the compiler cannot know that a
// drawing call leaves the universe alone, and would read them again around every pixel.
struct Screen {
    INT left, right, top, bottom;  // ClipLeft, ClipRight, ClipTop, ClipBottom: the wrap edges
    // Columns ClipLeft..ClipRight - DrawSize and rows ClipTop..ClipBottom - DrawSize are drawn:
    // the last of each counted from the first, so that one unsigned comparison tests both ends.
    uint32_t lastColumn, lastRow;
    bool drawn;  // any column and any row at all
    INT midX, midY;
};

inline Screen ScreenOf(const UniverseRecord& U) {
    const INT lastX = U.ClipRight - U.DrawSize, lastY = U.ClipBottom - U.DrawSize;
    return Screen{U.ClipLeft,
                  U.ClipRight,
                  U.ClipTop,
                  U.ClipBottom,
                  static_cast<uint32_t>(lastX) - static_cast<uint32_t>(U.ClipLeft),
                  static_cast<uint32_t>(lastY) - static_cast<uint32_t>(U.ClipTop),
                  U.ClipLeft <= lastX && U.ClipTop <= lastY,
                  U.MidX,
                  U.MidY};
}

// What the star moves of one galaxy pass need to know.
struct Pass {
    HDC context;
    const Galaxy* galaxies;
    INT galaxyCount;
    double mass[MaxGalaxyCount];  // each record's Mass, converted once
    double timeStep;
    double scale;
    Screen area;
    INT erase;  // SaverSettings.Erase: non-zero leaves the old pixels standing
    INT wrap;   // SaverSettings.Wrap
};

// The drawing calls of a chunk, decided star by star and made later in the same order.
// Deciding them makes no call, so the compiler keeps its values in registers throughout;
// making them waits on memory (each pixel's line is fetched), which is done while the divider
// works through the next chunk's pulls.
struct Drawing {
    // An erase and a plot per star at most, and room for a whole register of sixteen written
    // past the last kept call.
    static constexpr int Capacity = 2 * ChunkStars + 16;
    INT x[Capacity], y[Capacity];
    COLORREF colour[Capacity];
    int count = 0;
    int made = 0;

    // Written whether wanted or not, and kept only when wanted: no branch to mispredict.
    void Add(INT px, INT py, COLORREF c, bool wanted) {
        x[count] = px;
        y[count] = py;
        colour[count] = c;
        count += wanted;
    }
    // Makes the calls up to share / shares of them, in order; the last share makes the rest.
    void MakeShare(HDC context, int share, int shares) {
        const int upTo = share == shares ? count : count * share / shares;
        // Through local pointers: the calls could change the record as far as the compiler
        // knows, and it would read `made` back after each.
        const INT *px = x, *py = y;
        const COLORREF* c = colour;
        for (int i = made; i < upTo; ++i) SetPixelV(context, px[i], py[i], c[i]);
        made = upTo;
    }
    void Restart() { count = made = 0; }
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

// Eight lanes, for the AVX-512 path only (AVX-512F and nothing more, no FMA either): inlined
// into functions compiled for it.
[[gnu::target("avx512f")]] inline void SquareRoot(Eight& v) { v = _mm512_sqrt_pd(v); }

// A star record is exactly one 64-byte row: Position, Velocity, then the screen coordinates
// and the colour (with the record's padding). Eight rows are transposed into eight vectors,
// the last two of which carry the screen coordinates and the colour to the drawing decisions.
static_assert(sizeof(Star) == 8 * sizeof(double) && offsetof(Star, Position) == 0 &&
              offsetof(Star, Velocity) == 3 * sizeof(double) && offsetof(Star, ScreenX) == 6 * sizeof(double) &&
              offsetof(Star, ScreenY) == offsetof(Star, ScreenX) + sizeof(INT) &&
              offsetof(Star, Colour) == 7 * sizeof(double));

// Fields f (lanes) of eight rows, from the rows interleaved in pairs: t[0] holds fields 0, 2,
// 4, 6 of rows 0 and 1 (a 128-bit block each), t[1] fields 1, 3, 5, 7, t[2] and t[3] the same
// of rows 2 and 3, and so on. The same two steps back give the rows from the fields.
[[gnu::target("avx512f")]] inline void Transpose(const Eight (&in)[8], Eight (&out)[8]) {
    Eight t[8];
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        t[2 * i] = _mm512_unpacklo_pd(in[2 * i], in[2 * i + 1]);
        t[2 * i + 1] = _mm512_unpackhi_pd(in[2 * i], in[2 * i + 1]);
    }
#pragma GCC unroll 2
    for (int odd = 0; odd < 2; ++odd) {
        // Blocks 0, 2 of both and blocks 1, 3 of both (imm 0x88 and 0xDD).
        const Eight a = _mm512_shuffle_f64x2(t[odd], t[2 + odd], 0x88);
        const Eight b = _mm512_shuffle_f64x2(t[odd], t[2 + odd], 0xDD);
        const Eight e = _mm512_shuffle_f64x2(t[4 + odd], t[6 + odd], 0x88);
        const Eight f = _mm512_shuffle_f64x2(t[4 + odd], t[6 + odd], 0xDD);
        out[odd] = _mm512_shuffle_f64x2(a, e, 0x88);
        out[4 + odd] = _mm512_shuffle_f64x2(a, e, 0xDD);
        out[2 + odd] = _mm512_shuffle_f64x2(b, f, 0x88);
        out[6 + odd] = _mm512_shuffle_f64x2(b, f, 0xDD);
    }
}

[[gnu::target("avx512f")]] inline void Gather(Chunk<Eight>& c, int v, const Star* stars, int n) {
    const Star* s[8];
    LaneStars(s, stars, 8 * v, n);
    Eight row[8], field[8];
#pragma GCC unroll 8
    for (int l = 0; l < 8; ++l) row[l] = _mm512_loadu_pd(&s[l]->Position.x);
    Transpose(row, field);
    c.px[v] = field[0];
    c.py[v] = field[1];
    c.pz[v] = field[2];
    c.vx[v] = field[3];
    c.vy[v] = field[4];
    c.vz[v] = field[5];
    c.screen[v] = field[6];
    c.colour[v] = field[7];
}

// Writes whole rows back: the moved star, its new screen coordinates (x in the low half of each
// lane of `screen`, y in the high) and its colour as it was.
[[gnu::target("avx512f")]] inline void Scatter(const Chunk<Eight>& c, int v, const Eight& screen, Star* stars,
                                               int n) {
    const Eight field[8] = {c.px[v], c.py[v], c.pz[v], c.vx[v], c.vy[v], c.vz[v], screen, c.colour[v]};
    Eight row[8];
    Transpose(field, row);
    const int lanes = n - 8 * v < 8 ? n - 8 * v : 8;
#pragma GCC unroll 8
    for (int l = 0; l < 8; ++l)
        if (l < lanes) _mm512_storeu_pd(&stars[8 * v + l].Position.x, row[l]);
}

[[gnu::target("avx512f")]] inline void Truncate(const Eight& product, INT* out) {
    const Eight magnitude = _mm512_abs_pd(product);
    if (_mm512_cmp_pd_mask(magnitude, _mm512_set1_pd(2147483648.0), _CMP_LT_OQ) == 0xFF) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_cvttpd_epi32(product));
        return;
    }
    for (int l = 0; l < 8; ++l) out[l] = TruncateToInt(product[l]);
}
#endif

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

// The star pulls of one vector of the chunk: every galaxy record in turn adds its pull to the
// lanes' velocities. Newtonian, no softening: a star on a galaxy's point gets 0 * inf = NaN and
// keeps it until the next rebuild. Positions are left as they were, so every record pulls from
// the same place.
template <typename Lanes>
inline void PullChunk(Chunk<Lanes>& c, int v, const Pass& pass) {
    const double step = pass.timeStep;
    const Lanes px = c.px[v], py = c.py[v], pz = c.pz[v];
    Lanes vx = c.vx[v], vy = c.vy[v], vz = c.vz[v];
#pragma GCC unroll 8
    for (INT k = 0; k < pass.galaxyCount; ++k) {
        const Vector3& g = pass.galaxies[k].Position;
        Lanes dx = g.x - px;
        Lanes dy = g.y - py;
        Lanes dz = g.z - pz;
        Lanes r2 = (dz * dz + dx * dx) + dy * dy;
        Lanes root = r2;
        SquareRoot(root);
        Lanes f = ((pass.mass[k] / (r2 * root)) * step) * GravityConstant;
        vx = vx + dx * f;
        vy = vy + dy * f;
        vz = vz + dz * f;
    }
    c.vx[v] = vx;
    c.vy[v] = vy;
    c.vz[v] = vz;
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

// The products Position * Scale of a chunk's stars, truncated toward zero; the projection adds
// the middle afterwards.
struct Truncated {
    INT x[ChunkStars];
    INT y[ChunkStars];
};

// Lanes up to the next multiple of four are defined too: the drawing decisions take four.
template <typename Lanes>
inline void TruncateChunk(const Chunk<Lanes>& c, const Pass& pass, Truncated& t) {
    const double scale = pass.scale;
    for (int v = 0; v < c.vectors; ++v) {
        Truncate(c.px[v] * scale, t.x + Width<Lanes> * v);
        Truncate(c.py[v] * scale, t.y + Width<Lanes> * v);
    }
    for (int l = Width<Lanes> * c.vectors; l % 4 != 0; ++l) t.x[l] = t.y[l] = 0;
}

// ---- drawing decisions, four stars at a time: which pixel each star erases, where it lands,
// which pixel it plots. Lane masks are all ones where true.

inline Quad InPlotArea(Quad x, Quad y, const Screen& area) {
    if (!area.drawn) return Quad{};
    const UnsignedQuad column = reinterpret_cast<UnsignedQuad>(x) - static_cast<uint32_t>(area.left);
    const UnsignedQuad row = reinterpret_cast<UnsignedQuad>(y) - static_cast<uint32_t>(area.top);
    return reinterpret_cast<Quad>((column <= area.lastColumn) & (row <= area.lastRow));
}

// The previous pixel goes black unless trails are on.
inline Quad EraseStars(Quad oldX, Quad oldY, const Pass& pass) {
    return pass.erase == 0 ? InPlotArea(oldX, oldY, pass.area) : Quad{};
}

// The middle is added to the truncated product, wrapping at 32 bits.
inline void ProjectStars(const Truncated& t, int first, const Screen& area, Quad& x, Quad& y) {
    UnsignedQuad tx, ty;
    __builtin_memcpy(&tx, t.x + first, sizeof tx);
    __builtin_memcpy(&ty, t.y + first, sizeof ty);
    x = reinterpret_cast<Quad>(tx + static_cast<uint32_t>(area.midX));
    y = reinterpret_cast<Quad>(ty + static_cast<uint32_t>(area.midY));
}

// Pins only the screen coordinates, in this order; the star's world position stays outside, so
// it is pinned again every tick until its own motion brings it back. Four or eight at a time.
template <typename Ints>
inline void WrapStars(Ints& x, Ints& y, const Screen& area) {
    x = x < area.left ? Ints{} + area.right : x;
    x = x > area.right ? Ints{} + area.left : x;
    y = y > area.bottom ? Ints{} + area.top : y;
    y = y < area.top ? Ints{} + area.bottom : y;
}

inline Quad PlotStars(Quad x, Quad y, const Pass& pass) { return InPlotArea(x, y, pass.area); }

// Decides the chunk's drawing calls star by star, in order (a star's erase may black out a
// pixel that an earlier star plotted in this tick), and leaves each star's new screen
// coordinates in its record.
inline void DecideDrawing(Star* stars, int n, const Truncated& t, const Pass& pass, Drawing& d) {
    d.Restart();
    for (int first = 0; first < n; first += 4) {
        Star* s = stars + first;
        const int lanes = n - first < 4 ? n - first : 4;
        // Built whole from the four records (a vector filled lane by lane through memory
        // would wait for the lanes' stores to drain).
        const Star& s1 = s[1 < lanes ? 1 : 0];
        const Star& s2 = s[2 < lanes ? 2 : 0];
        const Star& s3 = s[3 < lanes ? 3 : 0];
        const Quad oldX = {s[0].ScreenX, s1.ScreenX, s2.ScreenX, s3.ScreenX};
        const Quad oldY = {s[0].ScreenY, s1.ScreenY, s2.ScreenY, s3.ScreenY};
        const Quad erase = EraseStars(oldX, oldY, pass);
        Quad x, y;
        ProjectStars(t, first, pass.area, x, y);
        if (pass.wrap) WrapStars(x, y, pass.area);
        const Quad plot = PlotStars(x, y, pass);
#pragma GCC unroll 4
        for (int l = 0; l < lanes; ++l) {
            s[l].ScreenX = x[l];
            s[l].ScreenY = y[l];
            d.Add(oldX[l], oldY[l], 0, erase[l] != 0);
            d.Add(x[l], y[l], PALETTEINDEX(static_cast<WORD>(s[l].Colour)), plot[l] != 0);
        }
    }
}

// The chunk's stars back to their records, and their drawing decided.
template <typename Lanes>
inline void FinishChunk(const Chunk<Lanes>& c, Star* stars, int n, const Truncated& t, const Pass& pass, Drawing& d) {
    StoreChunk(c, stars, n);
    DecideDrawing(stars, n, t, pass, d);
}

#if defined(__SSE2__)
// At AVX-512 width the decisions of eight stars are made at once, from the rest of the records
// that the gather brought along: the same erase and plot tests as four at a time, the calls
// packed into the list in the same order without a branch; the new screen coordinates go back
// with the rest of each record.
typedef INT Oct __attribute__((vector_size(32)));
typedef uint32_t UnsignedOct __attribute__((vector_size(32)));

[[gnu::target("avx512f")]] inline void FinishChunk(const Chunk<Eight>& c, Star* stars, int n, const Truncated& t,
                                                   const Pass& pass, Drawing& d) {
    const Screen& area = pass.area;
    // The lanes of sixteen 32-bit calls: erase then plot of star 0, of star 1, ...; the old
    // coordinates are lanes 2i (x) and 2i + 1 (y) of `screen`, the new ones lane i of another.
    const __m512i oldAndNewX = _mm512_set_epi32(23, 14, 22, 12, 21, 10, 20, 8, 19, 6, 18, 4, 17, 2, 16, 0);
    const __m512i oldAndNewY = _mm512_set_epi32(23, 15, 22, 13, 21, 11, 20, 9, 19, 7, 18, 5, 17, 3, 16, 1);
    const __m512i newXY = _mm512_set_epi32(23, 7, 22, 6, 21, 5, 20, 4, 19, 3, 18, 2, 17, 1, 16, 0);
    const __m512i left = _mm512_set1_epi32(area.left), top = _mm512_set1_epi32(area.top);
    const __m512i lastColumn = _mm512_set1_epi32(static_cast<int>(area.lastColumn));
    const __m512i lastRow = _mm512_set1_epi32(static_cast<int>(area.lastRow));
    // Plots in the odd lanes; erases in the even ones unless trails are on.
    const __mmask16 kinds = !area.drawn ? 0 : pass.erase == 0 ? 0xFFFF : 0xAAAA;
    const __m512i colourBits = _mm512_set1_epi64(0x0000FFFF00000000);
    const __m512i paletteIndex = _mm512_set1_epi64(static_cast<long long>(uint64_t{PALETTEINDEX(0)} << 32));
    d.Restart();
    for (int v = 0; v < c.vectors; ++v) {
        const int lanes = n - 8 * v < 8 ? n - 8 * v : 8;
        // The middle added to the truncated product, wrapping at 32 bits.
        UnsignedOct tx, ty;
        __builtin_memcpy(&tx, t.x + 8 * v, sizeof tx);
        __builtin_memcpy(&ty, t.y + 8 * v, sizeof ty);
        Oct x = reinterpret_cast<Oct>(tx + static_cast<uint32_t>(area.midX));
        Oct y = reinterpret_cast<Oct>(ty + static_cast<uint32_t>(area.midY));
        if (pass.wrap) WrapStars(x, y, area);
        const __m512i old = _mm512_castpd_si512(c.screen[v]);
        const __m512i newX = _mm512_castsi256_si512(reinterpret_cast<__m256i>(x));
        const __m512i newY = _mm512_castsi256_si512(reinterpret_cast<__m256i>(y));
        const __m512i callX = _mm512_permutex2var_epi32(old, oldAndNewX, newX);
        const __m512i callY = _mm512_permutex2var_epi32(old, oldAndNewY, newY);
        const __mmask16 inside = _mm512_cmple_epu32_mask(_mm512_sub_epi32(callX, left), lastColumn) &
                                 _mm512_cmple_epu32_mask(_mm512_sub_epi32(callY, top), lastRow);
        const __mmask16 wanted = inside & kinds & static_cast<__mmask16>((1u << (2 * lanes)) - 1);
        // Colour 0 in the even lanes, PALETTEINDEX of the star's colour in the odd ones.
        const __m512i callColour = _mm512_or_si512(
            _mm512_and_si512(_mm512_slli_epi64(_mm512_castpd_si512(c.colour[v]), 32), colourBits), paletteIndex);
        _mm512_storeu_si512(d.x + d.count, _mm512_maskz_compress_epi32(wanted, callX));
        _mm512_storeu_si512(d.y + d.count, _mm512_maskz_compress_epi32(wanted, callY));
        _mm512_storeu_si512(d.colour + d.count, _mm512_maskz_compress_epi32(wanted, callColour));
        d.count += __builtin_popcount(wanted);
        Scatter(c, v, _mm512_castsi512_pd(_mm512_permutex2var_epi32(newX, newXY, newY)), stars, n);
    }
}
#endif

// Moves up to one chunk of stars from the first given and decides their drawing into `next`;
// returns how many stars it moved. The calls the chunk before decided (`before`) are made
// meanwhile, a share after each vector's pulls, so that the divider and the memory work side
// by side.
template <typename Lanes>
inline int MoveChunk(Star* stars, int left, const Pass& pass, Drawing& before, Drawing& next) {
    const int n = left < ChunkStars ? left : ChunkStars;
    Chunk<Lanes> c;
    LoadChunk(c, stars, n);
    for (int v = 0; v < c.vectors; ++v) {
        PullChunk(c, v, pass);
        before.MakeShare(pass.context, v + 1, c.vectors);
    }
    DriftChunk(c, pass);
    Truncated t;
    TruncateChunk(c, pass, t);
    FinishChunk(c, stars, n, t, pass, next);
    return n;
}

int MoveChunkTwo(Star* stars, int left, const Pass& pass, Drawing& before, Drawing& next) {
    return MoveChunk<Two>(stars, left, pass, before, next);
}

#if defined(__SSE2__)
// Everything inlined, so that the width-neutral steps are compiled for AVX2 here (and only
// here): AVX2 without FMA, so no fused multiply-add can appear.
[[gnu::target("avx2"), gnu::flatten]] int MoveChunkFour(Star* stars, int left, const Pass& pass, Drawing& before,
                                                        Drawing& next) {
    return MoveChunk<Four>(stars, left, pass, before, next);
}

// The same for AVX-512F, again without FMA.
[[gnu::target("avx512f"), gnu::flatten]] int MoveChunkEight(Star* stars, int left, const Pass& pass, Drawing& before,
                                                            Drawing& next) {
    return MoveChunk<Eight>(stars, left, pass, before, next);
}
#endif

typedef int (*ChunkMover)(Star*, int, const Pass&, Drawing&, Drawing&);

// The widest path the processor has, asked for every tick.
ChunkMover ChooseChunkMover() {
#if defined(__SSE2__)
    // The AVX-512 path widens the AVX2 one: denying AVX2 leaves the baseline.
    if (IsProcessorFeaturePresent(PF_AVX2_INSTRUCTIONS_AVAILABLE))
        return IsProcessorFeaturePresent(PF_AVX512F_INSTRUCTIONS_AVAILABLE) ? MoveChunkEight : MoveChunkFour;
#endif
    return MoveChunkTwo;
}

// ---- the galaxy records, one at a time

inline void Drift(Vector3& position, const Vector3& velocity, double timeStep) {
    position.x = velocity.x * timeStep + position.x;
    position.y = velocity.y * timeStep + position.y;
    position.z = velocity.z * timeStep + position.z;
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

Pass PassOf(HDC context, const UniverseRecord& U) {
    Pass pass{context, U.GalaxyTable, U.GalaxyCount, {}, U.TimeStep, U.Scale, ScreenOf(U),
              SaverSettings.Erase, SaverSettings.Wrap};
    for (INT k = 0; k < U.GalaxyCount && k < MaxGalaxyCount; ++k) pass.mass[k] = U.GalaxyTable[k].Mass;
    return pass;
}

}  // namespace

void StepUniverse(HWND window) {
    HDC context = GetDC(window);
    SelectPalette(context, HuePalette, FALSE);
    RealizePalette(context);

    if (Universe.NeedsReset) ResetUniverse(window, context);

    UniverseRecord& U = Universe;
    const Pass pass = PassOf(context, U);
    const ChunkMover moveChunk = ChooseChunkMover();
    // The calls of the chunk last moved, made while the next one moves.
    Drawing drawings[2];
    int last = 0;
    for (INT i = 0; i < pass.galaxyCount; ++i) {
        Galaxy& g = U.GalaxyTable[i];
        for (INT first = 0; first < g.StarCount; last ^= 1)
            first += moveChunk(g.Stars + first, g.StarCount - first, pass, drawings[last], drawings[last ^ 1]);
        for (INT k = i + 1; k < pass.galaxyCount; ++k) PullPair(g, U.GalaxyTable[k], pass.timeStep);
        Drift(g.Position, g.Velocity, pass.timeStep);
    }
    drawings[last].MakeShare(context, 1, 1);

    U.StepCount += 1;
    if (U.StepCount > 4 * U.EncounterSteps) U.NeedsReset = 1;
    ReleaseDC(window, context);
}
