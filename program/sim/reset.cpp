// The scene rebuild. Every random value of a scene is drawn here, in one order that a seed
// reproduces exactly: all base colours first, then galaxy by galaxy its star count, two angles,
// velocity x y z, encounter point x y z, mass, then per star angle, distance, height, side.
#include "sim/reset.h"

#include "config/settings.h"
#include "sim/random.h"
#include "sim/universe.h"

#include <cmath>

namespace {

void BuildOrientation(double a, double b) {
    double (&m)[3][3] = Universe.Orientation;
    m[0][0] = std::cos(b);
    m[0][1] = -(std::sin(a) * std::sin(b));
    m[0][2] = std::cos(a) * std::sin(b);
    m[1][0] = 0.0;
    m[1][1] = std::cos(a);
    m[1][2] = std::sin(a);
    m[2][0] = -std::sin(b);
    m[2][1] = -(std::sin(a) * std::cos(b));
    m[2][2] = std::cos(a) * std::cos(b);
}

// A galaxy starts EncounterSteps steps back along its velocity from a point drawn uniformly in
// the cube [-0.5, 0.5]^3, so it would reach that point after EncounterSteps ticks.
double StartCoordinate(double velocity) {
    return (UnitRandom() - (Universe.EncounterSteps * velocity) * Universe.TimeStep) - 0.5;
}

// A thin disk of stars on circular orbits about the galaxy centre, all turning from row 0
// toward row 1 of the orientation.
void BuildStar(const Galaxy& g, INT j, Star& s) {
    const double (&m)[3][3] = Universe.Orientation;
    double theta = UnitRandom() * FullTurn;
    double d = UnitRandom() * Universe.DiskRadius;
    // The exponential is taken before the height draw: thickest at the centre.
    double e = std::exp((d / Universe.DiskRadius) * -2.0);
    double h = ((UnitRandom() * e) * Universe.DiskRadius) * 0.2;
    if (UnitRandom() < 0.5) h = -h;

    double c = std::cos(theta);
    double sn = std::sin(theta);
    s.Position.x = ((m[0][0] * c + m[1][0] * sn) * d + m[2][0] * h) + g.Position.x;
    s.Position.y = ((m[0][1] * c + m[1][1] * sn) * d + m[2][1] * h) + g.Position.y;
    s.Position.z = ((m[0][2] * c + m[1][2] * sn) * d + m[2][2] * h) + g.Position.z;

    // A star drawn exactly on the centre gets an infinite speed; the tick shows it at the
    // window's middle until the next rebuild.
    double v = std::sqrt((g.Mass / std::sqrt(h * h + d * d)) * GravityConstant);
    s.Velocity.x = (m[1][0] * c - m[0][0] * sn) * v + g.Velocity.x;
    s.Velocity.y = (m[1][1] * c - m[0][1] * sn) * v + g.Velocity.y;
    s.Velocity.z = (m[1][2] * c - m[0][2] * sn) * v + g.Velocity.z;

    s.Colour = g.BaseColour + j % 32;
    s.ScreenX = 0;
    s.ScreenY = 0;
}

void BuildGalaxy(INT i) {
    Galaxy& g = Universe.GalaxyTable[i];
    g.BaseColour = Universe.BaseColours[i];
    INT half = Universe.StarCapacity / 2;
    g.StarCount = half + NextRandom() % half;

    double a = UnitRandom() * FullTurn;
    double b = UnitRandom() * FullTurn;
    BuildOrientation(a, b);

    g.Velocity.x = UnitRandom() * 2.0 - 1.0;
    g.Velocity.y = UnitRandom() * 2.0 - 1.0;
    g.Velocity.z = UnitRandom() * 2.0 - 1.0;
    g.Position.x = StartCoordinate(g.Velocity.x);
    g.Position.y = StartCoordinate(g.Velocity.y);
    g.Position.z = StartCoordinate(g.Velocity.z);
    g.Mass = TruncateToInt(UnitRandom() * 1000.0 + 1.0);
    Universe.DiskRadius = DiskRadiusValue;

    for (INT j = 0; j < g.StarCount; ++j) BuildStar(g, j, g.Stars[j]);
}

}  // namespace

void ResetUniverse(HWND window, HDC context) {
    Universe.NeedsReset = 0;
    Universe.StepCount = 0;

    for (INT i = 0; i < Universe.GalaxyCount; ++i) Universe.BaseColours[i] = NextRandom() % 255 + 2;
    for (INT i = 0; i < Universe.GalaxyCount; ++i) BuildGalaxy(i);

    // With Cls off only the first scene of a run is drawn over what the window showed.
    if (SaverSettings.Cls) {
        RECT client;
        GetClientRect(window, &client);
        FillRect(context, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    SaverSettings.Cls = 1;
}
