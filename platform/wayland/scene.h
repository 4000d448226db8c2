// One output's scene, in a process of its own (scene.cpp), started by the outputs' parent
// (outputs.cpp).
#pragma once

#include "wayland.h"

#include <cstdint>

namespace wayland {

// How a scene's process ends, beyond 0 (input, a close asked by the compositor, a signal) and
// 1 (the saver window refused creation): the parent reads these.
constexpr int SceneOutputGone = 3;   // its output was removed: drop the scene, keep the others
constexpr int SceneDisplayLost = 4;  // the connection broke: the parent tells it, once

// Connects anew, puts a surface on the output the registry calls outputName, and runs the saver
// window there until it closes, at whatever size and scale the compositor gives it meanwhile. Prints nothing on a lost connection (SceneDisplayLost).
int RunScene(uint32_t outputName, OutputCover cover, int scale);

}  // namespace wayland
