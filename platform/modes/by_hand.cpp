// A platform picked by hand in QT_QPA_PLATFORM: Qt's window in the toolkit program (by_hand.h).
#include "by_hand.h"

#include "../display/display_check.h"
#include "../host/toolkit_calls.h"

#include <cstdio>

namespace {

class Session final : public display::DisplaySession {
public:
    explicit Session(std::string platform) : platform_(std::move(platform)) {}

    int Run(const display::Asked& asked) override {
        if (asked.mode == display::Asked::Preview) {
            std::fprintf(stderr, "cosmoria: the preview needs an X11 display, not QT_QPA_PLATFORM=%s\n", platform_.c_str());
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

private:
    std::string platform_;
};

display::Probe Probe(const display::Asked&) {
    display::Probe probe;
    const display::PlatformChoice chosen = display::ChosenPlatform();
    if (chosen.ByHand()) probe.session = std::make_unique<Session>(chosen.name);
    return probe;
}

}  // namespace

const display::DisplaySystem ByHandSystem{"chosen by hand", nullptr, Probe};
