// The test switches and counters (testing.h). The platform calls only count down a switch or
// add to a counter here; nothing in this file changes what a call does.
#include "testing.h"

#include "backend.h"
#include "offscreen.h"

namespace platform_testing {

Switches& Fail() {
    static Switches switches;
    return switches;
}

Counters& Count() {
    static Counters counters;
    return counters;
}

void Reset() {
    Fail() = Switches{};
    Count() = Counters{};
    ForgetOffscreenMessageBoxes();
    UnpinCalendarTime();
}

}  // namespace platform_testing
