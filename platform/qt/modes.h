// The host's modes, one per start of the program.
#pragma once

#include "../host/command_line.h"

int RunRender(const RenderOptions& options);
int RunFullScreen(int argc, char** argv);
int RunPreview(int argc, char** argv, uint64_t windowId);
int RunConfig(int argc, char** argv, bool owned);
