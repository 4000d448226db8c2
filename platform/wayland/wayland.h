// The native Wayland output: full screen on every output, or the desktop background on every
// output, each output a scene of its own (outputs.cpp: the parent that follows the outputs;
// scene.cpp: one output's process).
#pragma once

namespace wayland {

enum class OutputCover {
    FullScreen,  // an xdg-shell toplevel made full screen on each output; any input ends all
    Background,  // a layer-shell surface in the background layer of each output; no input
};

// Runs a scene on every output of the compositor, following outputs plugged in and removed,
// until any input (FullScreen), SIGTERM or SIGINT (status 0). scale: every surface pixel drawn
// as scale x scale device pixels; 0, each output's own scale. Problems: one line on stderr,
// status 2 (no compositor, or it lacks the protocol the cover needs).
int RunOutputs(OutputCover cover, int scale);

}  // namespace wayland
