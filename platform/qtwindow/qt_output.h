// The saver in a Qt window, for screens without X11: full screen on the primary screen, the
// changed 64-pixel tiles sent after each tick (display_qt.cpp).
#pragma once

#include "../display/display.h"

#include <memory>
#include <string>

namespace display {
std::unique_ptr<Output> PrepareQtFullScreen(std::string& error);
}  // namespace display
