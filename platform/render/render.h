// The headless render: the saver on an offscreen window, written as a PNG or an animated GIF.
#pragma once

#include "../host/command_line.h"

// A GIF's first frame when --from is not given: tick 0 is the black window before the first
// tick draws the galaxies.
constexpr uint32_t FirstDrawnTick = 1;

int RunRender(const RenderOptions& options);
