// The host's command line: the saver letters (after blanks, '-' or '/', one letter in either
// case), the X11 saver daemons' forms, the settings a daemon's panel can set, and our own long
// options. Every long option takes one dash or two, in any order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class HostMode {
    FullScreen,  // s
    Background,  // --root without $XSCREENSAVER_WINDOW: desktop-type windows below all others
    Preview,     // p ID, l ID, --window-id ID, --root with $XSCREENSAVER_WINDOW
    Config,      // c (above the focused window), or an empty command line (no owner)
    Password,    // a
    Render,      // --render FILE [--size WxH] [--seed N] [--ticks T] [--from F] [--every K] [--format F]
    Help,
    Version,
    XscreensaverAdd,     // --xscreensaver-add: Cosmoria into the programs: list of ~/.xscreensaver
    XscreensaverRemove,  // --xscreensaver-remove: out of it
    IdleWatch,           // --idle SECONDS: the saver started whenever the session has been idle that long
    Autostart,           // --autostart SECONDS|off: the login's entry that starts the idle watch
    Error,
};

// What --render writes: one picture after the last tick, or an animation of the ticks.
enum class RenderFormat { Png, Gif };

struct RenderOptions {
    std::string path;
    RenderFormat format = RenderFormat::Png;  // --format, else GIF for a name ending in .gif
    int width = 640;
    int height = 480;
    bool seedGiven = false;
    uint32_t seed = 0;
    uint32_t ticks = 400;  // the last tick (of a GIF: the last tick a frame may show)
    // GIF: the tick of the first frame, at most ticks; when none is given the render picks the
    // first tick that draws.
    std::optional<uint32_t> from;
    uint32_t every = 1;    // GIF: one frame each this many ticks, at least 1
    int scale = 1;         // --scale: each pixel of the scene drawn as scale x scale pixels of the picture
};

// The settings the command line can give, each standing for the profile key of that name.
enum class RunSetting { Speed, Random, NumGalaxy, Wrap, Erase, Cls };

// One profile value given on the command line for this run.
struct SettingOverride {
    RunSetting setting;  // the key it stands for
    std::string text;    // the value as a profile line would hold it
};

struct CommandLine {
    HostMode mode = HostMode::Error;
    uint64_t windowId = 0;        // Preview: the X11 window to draw in
    std::string windowText;       // Preview: that id as it was given, for messages
    bool configOwned = false;     // Config: keep the dialog above the focused window
    bool span = false;            // FullScreen, Background: one scene over all monitors
    // --display-system (FullScreen, Background, Preview): "x11", "wayland" or "qt"; empty: the
    // session's own (WAYLAND_DISPLAY first, then DISPLAY).
    std::string displaySystem;
    // --scale N (1 to 8), for the modes that draw: each pixel of the scene drawn as N x N device
    // pixels; 0, not given: the screen's own scale (the render: 1). Render also has it in render.
    int scale = 0;
    RenderOptions render;
    // Settings options, one per key, in the order the keys were first given; only for the modes
    // that draw (FullScreen, Background, Preview, Render).
    std::vector<SettingOverride> settings;
    // --defaults: the settings not given take their defaults, not the profile's values (a
    // daemon's settings panel says every setting so, whatever the profile holds).
    bool settingsDefaults = false;
    int idleSeconds = 0;          // IdleWatch: the idle time, 1 to MaxIdleSeconds
    uint32_t autostartSeconds = 0;  // Autostart: the idle time the entry gives --idle; 0: off
    std::string error;            // Error: what was wrong, one line
    bool lineAtFault = true;      // Error: false when the fault is in the environment, not the line
};

// --idle's idle time when none is given, and the longest it takes: a day.
constexpr int DefaultIdleSeconds = 600;
constexpr int MaxIdleSeconds = 86400;

// A setting's value as the profile holds it.
struct SettingValue {
    RunSetting setting;
    uint32_t value;
};

// The settings options that run these values, made from the option table the parser reads and
// in its order: the speed, brought to the slowest the option takes when past it; Random 1 as
// --galaxies random, Random 0 as --galaxies with NumGalaxy (1 to 8: set-up draws at most 8, and
// an even count below 9 is stored one higher, so never under 1); each switch by its on or off
// name (any value but 0 is on). A setting that values leaves out is not said, and NumGalaxy is
// said only with Random 0.
std::vector<std::string> SettingWords(const std::vector<SettingValue>& values);

// The words of a command line without its settings options and their values, the rest in their
// order (--defaults among them, and the values of other options whatever they look like).
std::vector<std::string> WithoutSettingWords(const std::vector<std::string>& args);

// args excludes the program name. xscreensaverWindow is $XSCREENSAVER_WINDOW or null.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const char* xscreensaverWindow);

// A window id: decimal, or hexadecimal after 0x; non-zero and at most 32 bits (X11 ids are).
// Blanks (spaces, tabs) around it are ignored, as around every number of the command line.
bool ParseWindowId(const std::string& text, uint64_t& id);

// Text as a message may echo it on one line: control characters (C0, DEL, C1, and the Unicode
// line and paragraph separators) and bytes that are not UTF-8 are written as escapes (\n, \t,
// \x1b, ...), a backslash as "\\"; text that is empty or starts or ends with a blank is quoted.
// Past about 100 characters of it the rest is left out and the whole length given in bytes.
std::string Printable(std::string_view text);

// The usage lines, and the whole of --help (the usage among it); both are made from the option
// table the parser reads.
std::string UsageText();
std::string HelpText(const char* version);
