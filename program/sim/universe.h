// The universe: a fixed table of galaxy records, each owning an array of star records, and the
// parameters that map world coordinates onto the saver window.
#pragma once

#include "platform/win.h"

#include <cstdint>

constexpr INT MaxGalaxyCount = 8;
constexpr INT StarBudget = 350;
constexpr INT EncounterStepsValue = 300;
constexpr double TimeStepValue = 0.005;
constexpr double GravityConstant = 0.001;
constexpr double DiskRadiusValue = 0.1;
// The double nearest to the decimal 6.283185307, not to 2 pi: every random angle is scaled by
// this value, about 1.8e-10 short of a full turn.
constexpr double FullTurn = 6.283185307;
constexpr double ProjectionFactor = 0.25;  // the window is four world units wide

struct Vector3 {
    double x;
    double y;
    double z;
};

struct Star {
    Vector3 Position;  // world position
    Vector3 Velocity;  // world units per unit of time
    INT ScreenX;       // device x where the star was last projected; 0 after a reset
    INT ScreenY;       // device y where the star was last projected; 0 after a reset
    INT Colour;        // hue palette index: BaseColour + (index mod 32), 2..287
};

struct Galaxy {
    INT Mass;          // mass of the centre, 1..1001 after a reset
    INT StarCount;     // stars in use, 175..349 after a reset
    Star* Stars;       // StarCapacity records, null until set-up obtains them
    INT BaseColour;    // first palette index of the galaxy's band of 32 colours, 2..256
    Vector3 Position;  // world position of the centre
    Vector3 Velocity;  // velocity of the centre
};

struct UniverseRecord {
    INT ClipLeft;                      // plotting area, device pixels: 0
    INT ClipRight;                     // client right edge + 1
    INT ClipTop;                       // 0
    INT ClipBottom;                    // client bottom edge + 1
    INT BaseColours[MaxGalaxyCount];   // colours drawn by a reset before they are handed out
    double Orientation[3][3];          // disk of the galaxy being built: rows 0, 1 span it, 2 is its normal
    double Scale;                      // device pixels per world unit
    INT MidX;                          // device x of the world origin
    INT MidY;                          // device y of the world origin
    double DiskRadius;                 // 0.1, written by every reset
    Vector3 Delta;                     // kept for the record's layout; the tick holds its scratch in registers
    Galaxy GalaxyTable[MaxGalaxyCount];
    double TimeStep;                   // integration step per tick
    INT GalaxyCount;                   // records in use; 0 or less means none
    INT StarCapacity;                  // star records in each galaxy's array
    INT EncounterSteps;                // a reset winds galaxies back this many steps
    INT StepCount;                     // ticks since the last reset
    INT NeedsReset;                    // non-zero: the next tick rebuilds the scene first
    INT DrawSize;                      // star size used when plotting; always 1
};

// One instance, all zero before set-up.
extern UniverseRecord Universe;

// Truncation toward zero as the simulation defines it for every double: the value truncated to
// 64 bits, its low 32 bits taken as signed; not-a-number and magnitudes of 2^63 or more give 0.
inline INT TruncateToInt(double value) {
    if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0)) return 0;
    return static_cast<INT>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value))));
}

// Prepares the universe for the window's client area. FALSE after the out-of-memory message.
BOOL SetUpUniverse(HWND window, INT random, INT numGalaxy, INT starSize);
