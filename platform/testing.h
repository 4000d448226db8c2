// Test switches and counters of the platform layer (testing.cpp). The program's own code never
// includes this: a test flips a switch here to make a platform call fail, so the program's
// failure paths run without any conditional of their own.
#pragma once

#include "win.h"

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

// Puts every switch and counter back to its start, and with them what a test may have left in
// the host: the offscreen host's message boxes and a pinned clock.
void Reset();

}  // namespace platform_testing
