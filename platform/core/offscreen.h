// The offscreen host (offscreen.cpp): the backend that answers while no display host is installed,
// as for --render, the unit tests and the benchmarks.
#pragma once

#include "../win.h"

#include <string>
#include <vector>

struct MessageBoxRecord {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};

// The message boxes the offscreen host answered, oldest first: --render prints them when the
// saver window could not be created.
const std::vector<MessageBoxRecord>& OffscreenMessageBoxes();
void ForgetOffscreenMessageBoxes();
