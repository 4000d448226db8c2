// Test switches and records of the platform layer. The program's own code never includes this:
// a test flips a switch here to make a platform call fail, so the program's failure paths run
// without any conditional of their own.
#pragma once

#include "win.h"

#include <string>
#include <vector>

namespace platform_testing {

// A countdown: -1 never fails; n >= 0 lets n more calls succeed, then fails every call after.
struct FailAfter {
    int remaining = -1;
    bool Fails() {
        if (remaining < 0) return false;
        if (remaining == 0) return true;
        --remaining;
        return false;
    }
};

struct Switches {
    FailAfter heapAlloc;      // HeapAlloc returns null
    FailAfter localAlloc;     // LocalAlloc returns null
    FailAfter createPalette;  // CreatePalette returns null
    FailAfter setTimer;       // SetTimer returns 0
    FailAfter processorFeature;  // IsProcessorFeaturePresent returns FALSE (the baseline path)
    // A profile write stops after its temporary file is written and flushed, as if the process
    // died there: no rename, the temporary file is left behind, the call returns FALSE.
    FailAfter profileRename;
};
Switches& Fail();

struct Counters {
    long heapAllocs = 0;
    long heapFrees = 0;
    long localAllocs = 0;
    long localFrees = 0;
    long palettesCreated = 0;
    long palettesDeleted = 0;
    long timersSet = 0;
    long timersKilled = 0;
};
Counters& Count();

struct MessageBoxRecord {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};
// Message boxes shown while no display host answers them (offscreen): recorded, answered IDOK.
std::vector<MessageBoxRecord>& MessageBoxes();

// Puts every switch, counter and record back to its start.
void Reset();

// Pins the calendar time (as --seed does); Unpin goes back to the real clock.
void PinCalendarTime(DWORD seconds);
void UnpinCalendarTime();

}  // namespace platform_testing
