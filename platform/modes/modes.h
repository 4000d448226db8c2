// The host's modes, one per start of the program.
#pragma once

#include "../host/command_line.h"

// span: one scene over all monitors instead of one per monitor.
int RunFullScreen(bool span);
int RunBackground(bool span);
int RunPreview(int argc, char** argv, uint64_t windowId, const std::string& typed);
int RunConfig(int argc, char** argv, bool owned);
