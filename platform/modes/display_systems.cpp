// The display systems the saver program can use, one line each, in the order they are tried
// (display/display_system.h says how): first any that claims the session by its own variables,
// then each probed in turn until one serves; --display-system asks the one it names alone. A system this build lacks keeps its place with a
// stand-in that says so, so that the choice is the same in every build.
#include "display_systems.h"

#include "by_hand.h"

#include "../display/display_check.h"
#include "../monitors/x11_system.h"

#ifdef COSMORIA_HAVE_WAYLAND
#include "../wayland/wayland_system.h"
#endif

#include <cstdio>
#include <iterator>

namespace {

#ifndef COSMORIA_HAVE_WAYLAND
// Wayland without libwayland-client: claimed and probed as the real one is (any $WAYLAND_DISPLAY
// claims, there being no socket check without it), then one line.
class NoWayland final : public display::DisplaySession {
public:
    int Run(const display::Asked& asked) override {
        if (asked.span)
            std::fprintf(stderr, "cosmoria: --span needs an X11 display (on Wayland a surface covers one output)\n");
        else
            std::fprintf(stderr, "cosmoria: this build has no Wayland output (it was built without libwayland-client)\n");
        return 2;
    }
};

const display::DisplaySystem WaylandNotBuilt{
    "wayland (not built)", "wayland",
    [](const display::Asked& asked) -> std::unique_ptr<display::DisplaySession> {
        if (asked.mode == display::Asked::Preview || !display::WaylandAsked()) return nullptr;
        return std::make_unique<NoWayland>();
    },
    [](const display::Asked& asked) {
        display::Probe probe;
        if (asked.mode == display::Asked::Preview) return probe;
        if (display::WaylandSocketThere(false))
            probe.session = std::make_unique<NoWayland>();
        else
            probe.why = "no Wayland display";
        return probe;
    }};
#endif

const display::DisplaySystem* const Systems[] = {
    &x11::System,  // $DISPLAY answers (monitors/x11_system.h)
#ifdef COSMORIA_HAVE_WAYLAND
    &wayland::System,  // claims a Wayland session; else its socket, when X11 is not there (wayland/)
#else
    &WaylandNotBuilt,
#endif
    &ByHandSystem,  // --display-system qt alone: Qt's window, for a platform picked by hand (modes/by_hand.h)
};

}  // namespace

std::span<const display::DisplaySystem* const> DisplaySystems() { return {Systems, std::size(Systems)}; }

namespace {

// --display-system names one system: it alone is asked, and its reason is the line.
DisplayChoice Picked(const display::Asked& asked) {
    DisplayChoice choice;
    for (const display::DisplaySystem* system : DisplaySystems()) {
        if (asked.pick != system->word) continue;
        display::Probe probe = system->probe(asked);
        if (probe.session != nullptr) {
            choice.system = system->name;
            choice.session = std::move(probe.session);
        } else if (probe.final) {
            choice.line = probe.why;
        } else if (probe.why.empty()) {
            // No candidate for the mode: only X11 shows a preview.
            choice.line = "the preview needs an X11 display, not --display-system " + asked.pick;
        } else {
            choice.line = "no display: --display-system " + asked.pick + ": " + probe.why;
        }
        return choice;
    }
    choice.line = "--display-system " + asked.pick + " is no display system of this program";
    return choice;
}

}  // namespace

DisplayChoice ChooseDisplaySystem(const display::Asked& asked) {
    if (!asked.pick.empty()) return Picked(asked);
    DisplayChoice choice;
    for (const display::DisplaySystem* system : DisplaySystems()) {
        if (system->claim == nullptr) continue;
        choice.session = system->claim(asked);
        if (choice.session != nullptr) {
            choice.system = system->name;
            choice.claimed = true;
            return choice;
        }
    }
    std::string why;
    for (const display::DisplaySystem* system : DisplaySystems()) {
        if (system->pickedOnly) continue;
        display::Probe probe = system->probe(asked);
        if (probe.session != nullptr) {
            choice.system = system->name;
            choice.session = std::move(probe.session);
            return choice;
        }
        if (probe.final) {
            choice.line = probe.why;
            return choice;
        }
        if (!probe.why.empty()) why += (why.empty() ? "" : ", and ") + probe.why;
    }
    choice.line = "no display: " + why;
    return choice;
}
