// The display systems the saver program can use, in the order they are tried (display_systems.cpp).
#pragma once

#include "../display/display_system.h"

#include <memory>
#include <span>
#include <string>

std::span<const display::DisplaySystem* const> DisplaySystems();

// The system that serves this session for what was asked, as the table tries them: first any
// that claims the session, then each probed in order (none only picked by name); with
// Asked::pick, that system alone ("no display: --display-system WORD: " and its reason). Served: its name and session. Else the
// one line to say, after "cosmoria: " ("no display: " and each system's reason, joined by
// ", and "; or a system's whole line, as a preview's missing window).
struct DisplayChoice {
    const char* system = nullptr;
    bool claimed = false;  // by its claim, before any system was probed
    std::unique_ptr<display::DisplaySession> session;
    std::string line;
};
DisplayChoice ChooseDisplaySystem(const display::Asked& asked);
