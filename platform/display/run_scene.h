// One scene in this process on the one loop, for any display system: the loop and its backend,
// the signals heard, the native window prepared, the saver window made, shown and run until the
// teardown. What is the display's own (its window, its events, how its loss is told) comes
// from the system (x11's is monitors/x11_system.cpp).
//   SIGTERM and SIGINT close the saver (before the window is made: the loop ends with 0);
//     where the loop cannot hear them, "cannot watch for signals: ..." and 2.
//   An output that cannot be prepared: its reason, 2. A saver window refused: its message box,
//     1. A window that cannot be shown (the preview's parent gone): 0. In each, a display that
//     went away meanwhile is told instead (lost), and 2.
//   A window that takes another size gets a new saver window at that size, and so a new
//     encounter, once the size has been kept for ResizeSettleMs; one that cannot be made again
//     is one line and 1.
//   Then the loop's code: 0 after the teardown, or what attach's handlers quit it with.
// Message boxes go through the toolkit program (host/toolkit_calls.h).
#pragma once

#include "display.h"
#include "loop.h"

#include "../host/saver_host.h"

#include <functional>
#include <memory>
#include <string>

namespace display {

struct SceneSetup {
    SaverMode mode = SaverMode::FullScreen;  // FullScreen: the saver ends on input
    // The native window on the loop, before the saver window exists (its client size is the
    // saver window's); null with a one-line reason when the screen cannot show it.
    std::function<std::unique_ptr<Output>(Loop& loop, std::string& error)> prepare;
    // Whether the display itself is gone; when it is, its one line has been told.
    std::function<bool()> lost;
    // Once the window is shown: the display's events handed from the loop to the output.
    std::function<void(Loop& loop)> attach;
    // Just before the loop runs: from now on a loss is no loss while starting.
    std::function<void()> started;
};

int RunScene(const SceneSetup& setup);

}  // namespace display
