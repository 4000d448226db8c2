// The host's modes that draw on a screen, one per start of the program. No toolkit: the
// settings dialog and the render are the toolkit's (host/toolkit_calls.h).
#pragma once

#include "../host/command_line.h"

// span: one scene over all monitors instead of one per monitor. scale: each pixel of the scene
// as scale x scale device pixels; 0, the screen's own (on Wayland the output's, else 1).
// system: --display-system's word (x11, wayland, qt); empty: the session's own.
int RunFullScreen(bool span, int scale, const std::string& system);
int RunBackground(bool span, int scale, const std::string& system);
int RunPreview(uint64_t windowId, const std::string& typed, int scale, const std::string& system);
