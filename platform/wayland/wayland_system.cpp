// The Wayland display system (wayland_system.h). --span is one line: a surface covers one output.
#include "wayland_system.h"

#include "wayland.h"

#include "../display/display_check.h"

#include <cstdio>

namespace wayland {

namespace {

// Holds no state and opens nothing when made, so a compositor that cannot be used shows up only in
// the status of Run.
class Session final : public display::DisplaySession {
public:
    int Run(const display::Asked& asked) override {
        if (asked.span) {
            std::fprintf(stderr, "cosmoria: --span needs an X11 display (on Wayland a surface covers one output)\n");
            return 2;
        }
        // Every mode but Background becomes FullScreen; a preview never gets this far, because
        // Claim and Probe make no session for it.
        return RunOutputs(asked.mode == display::Asked::Background ? OutputCover::Background : OutputCover::FullScreen, asked.scale);
    }
    std::string Place() const override { return "wayland:" + display::WaylandSocketPath(); }
};

std::unique_ptr<display::DisplaySession> Claim(const display::Asked& asked) {
    // A null result leaves the display unclaimed; Probe may still make a session later, as it does
    // not ask WaylandAsked.
    if (asked.mode == display::Asked::Preview || !display::WaylandAsked() || !display::WaylandSocketThere(true))
        return nullptr;
    return std::make_unique<Session>();
}

display::Probe Probe(const display::Asked& asked) {
    display::Probe probe;
    // A preview leaves with neither session nor reason set, unlike a missing socket, which fills
    // in why.
    if (asked.mode == display::Asked::Preview) return probe;
    if (display::WaylandSocketThere(false))
        probe.session = std::make_unique<Session>();
    else
        probe.why = "no Wayland display";
    return probe;
}

}  // namespace

const display::DisplaySystem System{"wayland", "wayland", Claim, Probe};

}  // namespace wayland
