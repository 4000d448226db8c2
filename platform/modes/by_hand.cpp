// Qt's window in the toolkit program, by --display-system qt (by_hand.h).
#include "by_hand.h"

#include "../host/toolkit_calls.h"

#include <cstdio>

namespace {

class Session final : public display::DisplaySession {
public:
    int Run(const display::Asked& asked) override {
        if (asked.mode == display::Asked::Preview) {
            std::fprintf(stderr, "cosmoria: the preview needs an X11 display, not --display-system qt\n");
            return 2;
        }
        // The Qt window draws the screen's own pixels.
        if (asked.scale > 1) {
            std::fprintf(stderr, "cosmoria: --scale %d needs X11, the Wayland output or --render; here each star is one pixel of the screen\n",
                         asked.scale);
            return 2;
        }
        if (asked.mode == display::Asked::Background) {
            std::fprintf(stderr, "cosmoria: the desktop background needs an X11 display\n");
            return 2;
        }
        return ToolkitFullScreen();
    }
};

// Asked for by name only: whatever platform Qt then takes is Qt's own affair.
display::Probe Probe(const display::Asked&) {
    display::Probe probe;
    probe.session = std::make_unique<Session>();
    return probe;
}

}  // namespace

const display::DisplaySystem ByHandSystem{"qt", "qt", nullptr, Probe, true};
