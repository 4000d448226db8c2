// The host's command line: the saver letters (after blanks, '-' or '/', one letter in either
// case), the X11 saver daemons' forms, and our own long options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class HostMode {
    FullScreen,  // s, or -root without $XSCREENSAVER_WINDOW
    Preview,     // p ID, l ID, -window-id ID, -root with $XSCREENSAVER_WINDOW
    Config,      // c (above the focused window), or an empty command line (no owner)
    Password,    // a
    Render,      // --render FILE [--size WxH] [--seed N] [--ticks T]
    Help,
    Version,
    Error,
};

struct RenderOptions {
    std::string path;
    int width = 640;
    int height = 480;
    bool seedGiven = false;
    uint32_t seed = 0;
    uint32_t ticks = 400;
};

struct CommandLine {
    HostMode mode = HostMode::Error;
    uint64_t windowId = 0;        // Preview: the X11 window to draw in
    bool configOwned = false;     // Config: keep the dialog above the focused window
    RenderOptions render;
    std::string error;            // Error: what was wrong, one line
};

// args excludes the program name. xscreensaverWindow is $XSCREENSAVER_WINDOW or null.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const char* xscreensaverWindow);

// A window id: decimal, or hexadecimal after 0x; non-zero and at most 32 bits (X11 ids are).
bool ParseWindowId(const std::string& text, uint64_t& id);

std::string UsageText();
