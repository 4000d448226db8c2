// Universe set-up for one saver window.
#include "sim/universe.h"

#include "sim/random.h"

UniverseRecord Universe;

namespace {
// The message prints 64 as the size of one star record, as it always has.
constexpr INT StarRecordSizeShown = 64;
}  // namespace

BOOL SetUpUniverse(HWND window, INT random, INT numGalaxy, INT starSize) {
    UniverseRecord& U = Universe;
    RECT client;
    GetClientRect(window, &client);

    // With the draw, 8 and 9 both become 8: the count 8 comes twice as often as any other.
    U.GalaxyCount = random ? NextRandom() % 8 + 2 : numGalaxy;
    if (U.GalaxyCount > MaxGalaxyCount) U.GalaxyCount = MaxGalaxyCount;

    U.StarCapacity = StarBudget / starSize;
    U.EncounterSteps = EncounterStepsValue;
    U.TimeStep = TimeStepValue;
    U.ClipLeft = 0;
    U.ClipTop = 0;
    U.ClipRight = client.right + 1;
    U.ClipBottom = client.bottom + 1;
    U.Scale = U.ClipRight * ProjectionFactor;
    U.MidX = U.ClipRight / 2;
    U.MidY = U.ClipBottom / 2;
    U.NeedsReset = 1;
    U.DrawSize = starSize;

    // Arrays are obtained once per window: a set-up that finds them leaves them and the star
    // counts alone.
    if (U.GalaxyTable[0].Stars != nullptr) return TRUE;
    for (INT i = 0; i < U.GalaxyCount; ++i) {
        Galaxy& g = U.GalaxyTable[i];
        g.StarCount = 0;
        g.Stars = static_cast<Star*>(
            HeapAlloc(GetProcessHeap(), 0, sizeof(Star) * static_cast<size_t>(U.StarCapacity)));
        if (g.Stars == nullptr) {
            char text[80];
            wsprintfA(text, "No mem for STAR=%d, stars=%d", StarRecordSizeShown, U.StarCapacity);
            MessageBoxA(nullptr, text, "", MB_OK);
            return FALSE;
        }
    }
    return TRUE;
}
