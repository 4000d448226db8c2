// Test switches and counters of the platform layer (testing.cpp). The program's own code never
// includes this: a test flips a switch here to make a platform call fail, so the program's
// failure paths run without any conditional of their own.
#pragma once

#include "../win.h"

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
    FailAfter processorAvx512;   // it returns FALSE for AVX-512F alone (the AVX2 path)
    FailAfter signalPipe;        // the pipe that signals are written to cannot be made
    FailAfter surfaceWords;      // a surface's words (its form past 256 colours) cannot be had
    // A profile commit stops as if the process died just before the named step: what the steps
    // before it did stays (a temporary file included), nothing after it runs, the lock is let go
    // as a dead process's would be, and the call returns FALSE. In the commit's order:
    FailAfter profileFolders;     // making the profile's folders
    FailAfter profileLock;        // taking the lock
    FailAfter profileSweep;       // removing temporary files that dead writers left
    FailAfter profileRead;        // reading the profile as it stands
    FailAfter profileTemporary;   // creating the temporary file
    FailAfter profileWrite;       // the second half of the new text (the first half is written)
    FailAfter profileSync;        // flushing the temporary file to the disk
    FailAfter profileRename;      // the rename over the profile (the new text is whole beside it)
    FailAfter profileFolderSync;  // flushing the folder, after the rename
    FailAfter unnamedFile;  // an O_TMPFILE open fails, as on a file system without unnamed files
    // Called in a commit with the profile's path and the attempt (from 0) once the new text is
    // whole beside it, just before the check that the profile is still the file that was read:
    // a test changes the profile there as another program would.
    void (*profileBeforeCheck)(const char* path, int attempt) = nullptr;
};
Switches& Fail();

struct Counters {
    long heapAllocs = 0;
    long heapFrees = 0;
    long localAllocs = 0;
    long localFrees = 0;
    long palettesCreated = 0;
    long palettesDeleted = 0;  // DeleteObject accepted the handle
    long palettesFreed = 0;    // its memory given back: later than that while a context holds it
    long timersSet = 0;
    long timersKilled = 0;
};
Counters& Count();

// Puts every switch and counter back to its start, and with them what a test may have left in
// the host: the offscreen host's message boxes and a pinned clock.
void Reset();

}  // namespace platform_testing
