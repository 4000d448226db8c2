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

namespace {

// Newtonian, no softening: a star on a galaxy's point gets 0 * inf = NaN and keeps it until
// the next rebuild.
inline void PullStar(const Galaxy& k, Star& s, double timeStep) {
    double dx = k.Position.x - s.Position.x;
    double dy = k.Position.y - s.Position.y;
    double dz = k.Position.z - s.Position.z;
    double r2 = (dz * dz + dx * dx) + dy * dy;
    double f = ((k.Mass / (r2 * std::sqrt(r2))) * timeStep) * GravityConstant;
    s.Velocity.x = s.Velocity.x + dx * f;
    s.Velocity.y = s.Velocity.y + dy * f;
    s.Velocity.z = s.Velocity.z + dz * f;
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
        for (INT j = 0; j < g.StarCount; ++j) {
            Star& s = g.Stars[j];
            for (INT k = 0; k < galaxyCount; ++k) PullStar(U.GalaxyTable[k], s, timeStep);
            Drift(s.Position, s.Velocity, timeStep);
            EraseStar(context, s, erase);
            ProjectStar(s);
            if (wrap) WrapStar(s);
            PlotStar(context, s);
        }
        for (INT k = i + 1; k < galaxyCount; ++k) PullPair(g, U.GalaxyTable[k], timeStep);
        Drift(g.Position, g.Velocity, timeStep);
    }

    U.StepCount += 1;
    if (U.StepCount > 4 * U.EncounterSteps) U.NeedsReset = 1;
    ReleaseDC(window, context);
}
