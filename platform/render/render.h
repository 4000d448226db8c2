// The headless render: the saver on an offscreen window, written as a PNG or an animated GIF.
#pragma once

#include "../host/command_line.h"

int RunRender(const RenderOptions& options);
