// The command line, read as Win32's saver host reads it, plus the X11 saver daemons'
// forms and our own long options. Pure: it decides the mode and names what was wrong; the
// caller prints and exits.
//
// Long options are picked out of the line first, wherever they stand; the words left over are
// the saver letters, read from the joined line as Win32's saver host reads it. One mode per
// line: the letters, --root/--window-id, --render, --help or --version.
#include "command_line.h"

#include "../core/objects.h"
#include "../core/scaled_copy.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Digits only, at most limit; blanks around them are ignored.
bool ParseUnsigned(const std::string& untrimmed, int base, uint64_t limit, uint64_t& value) {
    const std::string text = Trim(untrimmed);
    if (text.empty()) return false;
    uint64_t v = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c)))
            digit = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        else
            return false;
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (v > limit) return false;
    }
    value = v;
    return true;
}

CommandLine Fail(const std::string& why) {
    CommandLine c;
    c.mode = HostMode::Error;
    c.error = why;
    return c;
}

// A name ending in .gif, in either case, is a GIF.
bool EndsWithGif(const std::string& path) {
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    for (char& ch : end) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return end == ".gif";
}

// Which modes an entry selects (the letters, --root, --window-id, --render, --help, --version)
// or goes with (everything else); a bit per HostMode.
constexpr unsigned Bit(HostMode m) { return 1u << static_cast<unsigned>(m); }
constexpr unsigned Drawing = Bit(HostMode::FullScreen) | Bit(HostMode::Background) | Bit(HostMode::Preview) |
                             Bit(HostMode::Render);
constexpr unsigned AnyMode = ~0u;

enum class Kind {
    NoArguments,  // not an option: the empty line's entry in --help
    Letter,       // a saver letter: names are letters, read by ParseSaverLetters
    Help,
    Version,
    Alone,  // a mode with nothing else on its line, as --help and --version
    Idle,   // --idle SECONDS, alone on its line with its value
    Autostart,  // --autostart SECONDS|off, alone on its line with its value
    Root,
    Span,
    DisplaySystem,
    Scale,
    WindowId,
    Render,
    RenderOption,
    Speed,
    Galaxies,
    Switch,   // names[0] sets the key to 1, names[1] to 0
    Defaults,  // the keys not given read as their defaults
    Ignored,  // handed to every saver by daemons; meaningless here
};

enum class Value { None, Required, Optional };

// Where the usage lines show an entry.
enum class Usage {
    Hidden,
    Choice,       // one of the modes, on the first line
    WholeScreen,  // after the choice on the first line
    Drawn,        // after those on the first line, and on both --render lines
    Form,         // a usage line of its own (the two forms of --render)
    Own,          // a usage line of its own with nothing else on it
    Picture,      // on both --render lines
    Clip,         // on the GIF line only
    Setting,      // the SETTINGS lines
};

// How a render option's value is read.
enum class Reading {
    Number,  // a whole number from least to most
    Size,    // WIDTHxHEIGHT, each from least to most
    Format,  // png or gif, in either case
};

// What a render option takes and where it lands; every such option is read by this alone.
struct RenderRule {
    Reading reading = Reading::Number;
    uint64_t least = 0;
    uint64_t most = 0;
    bool gifOnly = false;  // a GIF's option: refused for a PNG
    // Puts what was read into the options: the number, a size's width and height, or for a
    // format 1 for a GIF and 0 for a PNG.
    void (*store)(RenderOptions&, uint64_t, uint64_t) = nullptr;
};

struct Option {
    Kind kind;
    const char* names[2];   // long names without dashes, or mode letters; the second is an alias
    char shortName;         // a one-letter form, taken with one dash only ("-h")
    Value value;
    const char* valueName;  // the value as the usage and --help name it
    unsigned modes;
    Usage usage;
    const char* help;       // --help's text for it, lines after the first under its column; "" for none
    const char* label = nullptr;  // --help's label where it is not the names and the value
    RunSetting setting = RunSetting::Speed;  // Switch: the key it sets
    bool parsed = true;     // false: another form of the entry above, there for --help and the usage
    RenderRule render{};    // RenderOption: how its value is read
};

// A render option's entry.
constexpr Option RenderEntry(const char* name, const char* valueName, Usage usage, RenderRule rule,
                             const char* help = "") {
    Option o{Kind::RenderOption, {name}, 0, Value::Required, valueName, Bit(HostMode::Render), usage, help};
    o.render = rule;
    return o;
}

// A tick, a seed: any 32-bit number.
constexpr uint64_t Most32 = 4294967295u;

// One entry per option: the parser, the usage lines and --help are all made from it, in this
// order. An option of a kind already here (a render option, a setting, one ignored) is one more
// entry, a render option's with its rule; one of a new kind also needs its case where
// ParseCommandLine reads the kinds.
constexpr Option Options[] = {
    {Kind::NoArguments, {}, 0, Value::None, "", Bit(HostMode::Config), Usage::Hidden, "the settings dialog",
     "(no arguments)", RunSetting::Speed, false},
    {Kind::Letter, {"c"}, 0, Value::Optional, "ID", Bit(HostMode::Config), Usage::Choice,
     "the settings dialog, above the focused window"},
    {Kind::Letter, {"s"}, 0, Value::None, "", Bit(HostMode::FullScreen), Usage::Choice,
     "the saver on the whole screen, until a key, a click or a mouse move:\n"
     "a scene of its own on each monitor (each Wayland output)"},
    {Kind::Letter, {"p", "l"}, 0, Value::Required, "ID", Bit(HostMode::Preview), Usage::Choice,
     "the saver inside X11 window ID (decimal, or hexadecimal after 0x)"},
    {Kind::Letter, {"a"}, 0, Value::None, "", Bit(HostMode::Password), Usage::Choice,
     "exits with status 1: the screen locker asks for the password"},
    {Kind::Root, {"root"}, 0, Value::None, "", Bit(HostMode::Background) | Bit(HostMode::Preview), Usage::Choice,
     "for saver daemons: inside $XSCREENSAVER_WINDOW when it is set;\n"
     "else the desktop background: a window of the desktop type per\n"
     "monitor, below all others, the root window left alone (on Wayland,\n"
     "the background layer of each output), no input taken, until SIGTERM"},
    {Kind::Span, {"span"}, 0, Value::None, "", Bit(HostMode::FullScreen) | Bit(HostMode::Background),
     Usage::WholeScreen, "with /s or --root: one scene over all monitors (X11 only)"},
    {Kind::DisplaySystem, {"display-system"}, 0, Value::Required, "x11|wayland|qt",
     Bit(HostMode::FullScreen) | Bit(HostMode::Background) | Bit(HostMode::Preview), Usage::WholeScreen,
     "draw there, whatever the session says (default: Wayland when\n"
     "$WAYLAND_DISPLAY is set, else X11 on $DISPLAY); qt: a Qt window\n"
     "on the platform Qt picks ($QT_QPA_PLATFORM: offscreen, vnc, ...)"},
    {Kind::WindowId, {"window-id"}, 0, Value::Required, "ID", Bit(HostMode::Preview), Usage::Choice,
     "the saver inside X11 window ID (wins over $XSCREENSAVER_WINDOW)"},
    {Kind::Render, {"render"}, 0, Value::Required, "FILE.png", Bit(HostMode::Render), Usage::Form,
     "a picture without a display: T ticks (default 400) on a WxH\n"
     "window (W and H from 1 to 16384, default 640x480), seeded with N\n"
     "(default: the clock); a byte a pixel (16384x16384: 256 MiB).\n"
     "FILE - is the standard output"},
    {Kind::Render, {"render"}, 0, Value::Required, "FILE.gif", Bit(HostMode::Render), Usage::Form,
     "an animated GIF of the same run: a frame at tick F (default 1, the\n"
     "first that draws stars; tick 0 is the black window before them)\n"
     "and every K ticks after it (default 1) up to tick T, each shown\n"
     "for its ticks' time; 2 bytes a pixel (16384x16384: 512 MiB)",
     nullptr, RunSetting::Speed, false},
    RenderEntry("from", "F", Usage::Clip,
                {Reading::Number, 0, Most32, true,
                 [](RenderOptions& r, uint64_t n, uint64_t) { r.from = static_cast<uint32_t>(n); }}),
    RenderEntry("every", "K", Usage::Clip,
                {Reading::Number, 1, Most32, true,
                 [](RenderOptions& r, uint64_t n, uint64_t) { r.every = static_cast<uint32_t>(n); }}),
    // The picture is the window's surface, and so no larger a side than a surface has.
    RenderEntry("size", "WxH", Usage::Picture,
                {Reading::Size, 1, Surface::MaxSide, false,
                 [](RenderOptions& r, uint64_t w, uint64_t h) {
                     r.width = static_cast<int>(w);
                     r.height = static_cast<int>(h);
                 }}),
    RenderEntry("seed", "N", Usage::Picture,
                {Reading::Number, 0, Most32, false,
                 [](RenderOptions& r, uint64_t n, uint64_t) {
                     r.seedGiven = true;
                     r.seed = static_cast<uint32_t>(n);
                 }}),
    RenderEntry("ticks", "T", Usage::Picture,
                {Reading::Number, 0, Most32, false,
                 [](RenderOptions& r, uint64_t n, uint64_t) { r.ticks = static_cast<uint32_t>(n); }}),
    RenderEntry("format", "png|gif", Usage::Clip,
                {Reading::Format, 0, 1, false,
                 [](RenderOptions& r, uint64_t gif, uint64_t) {
                     r.format = gif != 0 ? RenderFormat::Gif : RenderFormat::Png;
                 }},
                "the kind of file, whatever its name (a GIF for names ending in .gif)"),
    {Kind::Scale, {"scale"}, 0, Value::Required, "N", Drawing, Usage::Drawn,
     "every pixel of the scene as an NxN block, N from 1 to 8; default:\n"
     "the Wayland output's own scale, on X11 round(Xft.dpi / 96), else 1.\n"
     "With --render, --size stays the picture's size"},
    {Kind::Help, {"help"}, 'h', Value::None, "", Bit(HostMode::Help), Usage::Choice, "this text"},
    {Kind::Version, {"version"}, 0, Value::None, "", Bit(HostMode::Version), Usage::Choice, "the version"},
    {Kind::Alone, {"xscreensaver-add"}, 0, Value::None, "", Bit(HostMode::XscreensaverAdd), Usage::Own,
     "put \"cosmoria --root --defaults\" at the end of the programs: list in\n"
     "~/.xscreensaver, every other byte kept (without the file: none is made)"},
    {Kind::Alone, {"xscreensaver-remove"}, 0, Value::None, "", Bit(HostMode::XscreensaverRemove), Usage::Own,
     "take Cosmoria out of that list again"},
    {Kind::Idle, {"idle"}, 0, Value::Optional, "SECONDS", Bit(HostMode::IdleWatch), Usage::Own,
     "until SIGTERM: the saver full screen (/s) whenever the session has\n"
     "been idle SECONDS (1 to 86400; default 600), never while a player\n"
     "inhibits it or the session is locked; it does not lock"},
    {Kind::Autostart, {"autostart"}, 0, Value::Required, "SECONDS|off", Bit(HostMode::Autostart), Usage::Own,
     "have each login start cosmoria --idle SECONDS (1 to 86400):\n"
     "${XDG_CONFIG_HOME:-$HOME/.config}/autostart/cosmoria-idle.desktop\n"
     "is written; off removes it"},
    {Kind::Speed, {"speed"}, 0, Value::Required, "N", Drawing, Usage::Setting,
     "the tick period in milliseconds, 0 (fastest) to 99 (slowest)"},
    {Kind::Galaxies, {"galaxies"}, 0, Value::Required, "N|random", Drawing, Usage::Setting,
     "N galaxies, 1 to 8; --galaxies random: 2 to 8 drawn at random", "--galaxies N"},
    {Kind::Switch, {"wrap", "no-wrap"}, 0, Value::None, "", Drawing, Usage::Setting,
     "stars leaving the screen show on its opposite edge, or not", nullptr, RunSetting::Wrap},
    {Kind::Switch, {"trails", "no-trails"}, 0, Value::None, "", Drawing, Usage::Setting,
     "stars leave trails, or move cleanly", nullptr, RunSetting::Erase},
    {Kind::Switch, {"clear", "no-clear"}, 0, Value::None, "", Drawing, Usage::Setting,
     "the window is painted black first, or left as it is", nullptr, RunSetting::Cls},
    {Kind::Defaults, {"defaults"}, 0, Value::None, "", Drawing, Usage::Setting,
     "the settings not given here take their defaults, not the saved\nones (xscreensaver's settings panel gives it)"},
    {Kind::Ignored, {"fps"}, 0, Value::None, "", AnyMode, Usage::Hidden, ""},
    {Kind::Ignored, {"no-fps"}, 0, Value::None, "", AnyMode, Usage::Hidden, ""},
    {Kind::Ignored, {"install"}, 0, Value::None, "", AnyMode, Usage::Hidden, ""},
    {Kind::Ignored, {"noinstall"}, 0, Value::None, "", AnyMode, Usage::Hidden, ""},
    {Kind::Ignored, {"mono"}, 0, Value::None, "", AnyMode, Usage::Hidden, ""},
    {Kind::Ignored, {"visual"}, 0, Value::Required, "NAME", AnyMode, Usage::Hidden, ""},
};

bool IsLong(const Option& o) { return o.kind != Kind::Letter && o.kind != Kind::NoArguments; }

// The entry a long-option word names with one dash or two, and which of its names it used.
const Option* FindLongOption(const std::string& word, size_t* nameIndex = nullptr) {
    std::string name;
    if (word.rfind("--", 0) == 0)
        name = word.substr(2);
    else if (word.size() > 1 && word[0] == '-')
        name = word.substr(1);
    else
        return nullptr;
    for (const Option& o : Options) {
        if (!IsLong(o) || !o.parsed) continue;
        if (o.shortName != 0 && word.size() == 2 && word[0] == '-' && word[1] == o.shortName) return &o;
        for (size_t k = 0; k < 2; ++k)
            if (o.names[k] != nullptr && name.size() > 1 && name == o.names[k]) {
                if (nameIndex) *nameIndex = k;
                return &o;
            }
    }
    return nullptr;
}

const Option* FindLetter(char letter) {
    for (const Option& o : Options)
        if (o.kind == Kind::Letter)
            for (const char* name : o.names)
                if (name != nullptr && name[0] == letter) return &o;
    return nullptr;
}

// The one mode a mode's entry selects.
HostMode ModeOf(const Option& o) {
    for (unsigned m = 0; m < 32; ++m)
        if (o.modes & (1u << m)) return static_cast<HostMode>(m);
    return HostMode::Error;
}

std::string Spelt(const Option& o, size_t k) { return (IsLong(o) ? "--" : "/") + std::string(o.names[k]); }

// --render's path and its options, in the order given.
CommandLine ParseRender(const std::string& path, const std::vector<std::pair<const Option*, std::string>>& options) {
    CommandLine c;
    c.mode = HostMode::Render;
    if (path.empty() || (path[0] == '-' && path != "-"))
        return Fail("--render needs the path of the PNG or GIF file to write");
    c.render.path = path;
    if (EndsWithGif(c.render.path)) c.render.format = RenderFormat::Gif;
    std::string gifOption;  // the first option that only a GIF takes
    for (const auto& [option, value] : options) {
        const RenderRule& rule = option->render;
        const std::string spelt = Spelt(*option, 0);
        auto inBounds = [&rule](const std::string& text, uint64_t& n) {
            return ParseUnsigned(text, 10, rule.most, n) && n >= rule.least;
        };
        const std::string bounds = std::to_string(rule.least) + " to " + std::to_string(rule.most);
        uint64_t first = 0, second = 0;
        switch (rule.reading) {
            case Reading::Number:
                if (!inBounds(value, first))
                    return Fail(spelt + " must be a whole number from " + bounds + ": " + Printable(value));
                break;
            case Reading::Size: {
                const size_t x = value.find_first_of("xX");
                if (x == std::string::npos || !inBounds(value.substr(0, x), first) ||
                    !inBounds(value.substr(x + 1), second))
                    return Fail(spelt + " must be WIDTHxHEIGHT, each from " + bounds + ": " + Printable(value));
                break;
            }
            case Reading::Format: {
                std::string format = Trim(value);
                for (char& ch : format) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                if (format != "png" && format != "gif") return Fail(spelt + " must be png or gif: " + Printable(value));
                first = format == "gif";
                break;
            }
        }
        rule.store(c.render, first, second);
        if (rule.gifOnly && gifOption.empty()) gifOption = spelt;
    }
    if (!gifOption.empty() && c.render.format != RenderFormat::Gif)
        return Fail(gifOption + " is for a GIF: a FILE.gif, or --format gif");
    if (c.render.from && *c.render.from > c.render.ticks)
        return Fail("--from " + std::to_string(*c.render.from) + " is past the last tick, --ticks " +
                    std::to_string(c.render.ticks));
    return c;
}

// The saver letters, read from the words left after the long options, joined as one line.
CommandLine ParseSaverLetters(const std::vector<std::string>& words) {
    std::string line;
    for (size_t i = 0; i < words.size(); ++i) line += (i ? " " : "") + words[i];
    // The word that holds the letter, for naming it whole.
    std::string first;
    for (const std::string& w : words)
        if (!Trim(w).empty()) {
            first = Trim(w);
            break;
        }
    size_t p = 0;
    while (p < line.size() && IsBlank(line[p])) ++p;
    CommandLine c;
    if (p == line.size()) {
        c.mode = HostMode::Config;
        return c;
    }
    const size_t start = p;
    if (line[p] == '-' || line[p] == '/') ++p;
    if (p == line.size() || IsBlank(line[p]))
        return Fail("no mode letter after '" + line.substr(start, 1) + "'");
    const unsigned char raw = static_cast<unsigned char>(line[p]);
    // A letter followed by more letters is a word, not a mode ("config", "settings").
    if (!std::isalpha(raw) || (p + 1 < line.size() && std::isalpha(static_cast<unsigned char>(line[p + 1]))))
        return Fail("unknown form: " + Printable(first));
    const char letter = static_cast<char>(std::tolower(raw));
    const Option* option = FindLetter(letter);
    if (option == nullptr) return Fail("unknown mode: " + Printable(Trim(line.substr(start))));
    std::string rest = line.substr(p + 1);
    size_t r = 0;
    if (!rest.empty() && rest[0] == ':') r = 1;
    std::string argument = Trim(rest.substr(r));
    const std::string spelt = std::string("/") + letter;
    switch (option->value) {
        case Value::None:
            if (!Trim(rest).empty()) return Fail("unexpected text after " + spelt + ": " + Printable(Trim(rest)));
            break;
        case Value::Required:
            if (argument.empty()) return Fail(spelt + " needs a window id");
            [[fallthrough]];
        case Value::Optional:
            // A handle after /c names the window to stay above; we find the focused one ourselves.
            if (!argument.empty() && !ParseWindowId(argument, c.windowId))
                return Fail("not a window id: " + Printable(argument));
            c.windowText = Printable(argument);
            break;
    }
    c.mode = ModeOf(*option);
    c.configOwned = c.mode == HostMode::Config;
    return c;
}

void SetSetting(std::vector<SettingOverride>& settings, RunSetting setting, const std::string& text) {
    for (SettingOverride& s : settings)
        if (s.setting == setting) {
            s.text = text;
            return;
        }
    settings.push_back({setting, text});
}

// What a word says when its entry does not go with the mode of the line.
std::string Misplaced(const Option& option, const std::string& word, HostMode mode) {
    switch (option.kind) {
        case Kind::RenderOption: return word + " is an option of --render";
        case Kind::Span: return word + " is for /s and --root on the whole screen, not for this mode";
        case Kind::DisplaySystem: return word + " is for the saver on a screen (/s, --root, a window), not for this mode";
        default:
            return word + " is for the saver and --render, not for " +
                   (mode == HostMode::Password ? "/a" : "the settings dialog");
    }
}

// The Speed bar of the dialog stores 0 (Faster) to 99 (Slower); the dialog's galaxy menu of
// the daemons' panels offers 1 to 8 (0 would be saved as 1, and 9 runs as 8).
constexpr uint64_t SlowestSpeed = 99;
constexpr uint64_t MostGalaxies = 8;

}  // namespace

bool ParseWindowId(const std::string& untrimmed, uint64_t& id) {
    const std::string text = Trim(untrimmed);
    uint64_t v = 0;
    bool ok = (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
                  ? ParseUnsigned(text.substr(2), 16, 0xFFFFFFFFu, v)
                  : ParseUnsigned(text, 10, 0xFFFFFFFFu, v);
    if (!ok || v == 0) return false;
    id = v;
    return true;
}

namespace {

bool IsSetting(const Option& o) { return o.kind == Kind::Speed || o.kind == Kind::Galaxies || o.kind == Kind::Switch; }

}  // namespace

std::vector<std::string> SettingWords(const std::vector<SettingValue>& values) {
    auto find = [&values](RunSetting setting) -> const SettingValue* {
        for (const SettingValue& v : values)
            if (v.setting == setting) return &v;
        return nullptr;
    };
    std::vector<std::string> words;
    for (const Option& o : Options) {
        if (!o.parsed || !IsSetting(o)) continue;
        const std::string name = Spelt(o, 0);
        if (o.kind == Kind::Speed) {
            if (const SettingValue* speed = find(RunSetting::Speed))
                words.insert(words.end(), {name, std::to_string(std::min<uint64_t>(speed->value, SlowestSpeed))});
        } else if (o.kind == Kind::Galaxies) {
            const SettingValue* random = find(RunSetting::Random);
            const SettingValue* count = find(RunSetting::NumGalaxy);
            if (random != nullptr && random->value != 0) {
                words.insert(words.end(), {name, "random"});
            } else if (random != nullptr && count != nullptr) {
                const uint64_t n = std::clamp<uint64_t>(count->value, 1, MostGalaxies);
                words.insert(words.end(), {name, std::to_string(n)});
            }
        } else if (const SettingValue* on = find(o.setting)) {
            words.push_back(Spelt(o, on->value != 0 ? 0 : 1));
        }
    }
    return words;
}

std::vector<std::string> WithoutSettingWords(const std::vector<std::string>& args) {
    std::vector<std::string> kept;
    for (size_t i = 0; i < args.size(); ++i) {
        const Option* option = FindLongOption(args[i]);
        const bool takesValue = option != nullptr && option->value != Value::None && i + 1 < args.size();
        if (option == nullptr || !IsSetting(*option)) {
            kept.push_back(args[i]);
            if (takesValue) kept.push_back(args[i + 1]);
        }
        if (takesValue) ++i;
    }
    return kept;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args, const char* xscreensaverWindow) {
    std::vector<std::string> letters;  // words that are no long option
    std::vector<std::pair<const Option*, std::string>> renderOptions;
    std::vector<std::pair<const Option*, std::string>> placed;  // the options that go with some modes only
    std::vector<SettingOverride> settings;
    std::optional<std::string> windowId, renderPath;
    std::string renderWord, daemonWord, aloneWord;
    std::optional<std::string> idleValue;
    const Option* alone = nullptr;  // --help, --version and the other modes alone on their line
    std::optional<uint32_t> autostart;
    std::string autostartWord;
    bool root = false;
    int scale = 0;
    bool defaults = false;
    std::string displaySystem;

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        size_t nameIndex = 0;
        const Option* option = FindLongOption(word, &nameIndex);
        if (option == nullptr) {
            if (word.rfind("--", 0) == 0) return Fail("unknown option: " + Printable(word));
            letters.push_back(word);
            continue;
        }
        std::string value;
        bool valueGiven = false;
        if (option->value == Value::Optional && i + 1 >= args.size()) {
            // The value left out: the option's default.
        } else if (option->value != Value::None) {
            valueGiven = true;
            if (i + 1 >= args.size()) {
                if (option->kind == Kind::WindowId) return Fail(word + " needs a window id");
                return Fail(word + " needs a value");
            }
            value = args[++i];
        }
        if (option->modes != AnyMode && option->usage != Usage::Choice && option->kind != Kind::Render)
            placed.push_back({option, word});
        uint64_t n = 0;
        switch (option->kind) {
            case Kind::Help:
            case Kind::Version:
            case Kind::Alone:
                aloneWord = word;
                alone = option;
                break;
            case Kind::Idle:
                aloneWord = word;
                alone = option;
                if (valueGiven) idleValue = value;
                break;
            case Kind::Autostart: {
                std::string given = Trim(value);
                for (char& ch : given) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                if (given != "off" && (!ParseUnsigned(value, 10, MaxIdleSeconds, n) || n == 0))
                    return Fail(word + " must be off or a whole number of seconds from 1 to " +
                                std::to_string(MaxIdleSeconds) + ": " + Printable(value));
                autostartWord = word;
                autostart = given == "off" ? 0 : static_cast<uint32_t>(n);
                break;
            }
            case Kind::Root:
                root = true;
                if (daemonWord.empty()) daemonWord = word;
                break;
            case Kind::Span:
                break;
            case Kind::DisplaySystem: {
                std::string word = Trim(value);
                for (char& ch : word) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                if (word != "x11" && word != "wayland" && word != "qt")
                    return Fail(args[i - 1] + " must be x11, wayland or qt: " + Printable(value));
                displaySystem = word;  // the last one given wins
                break;
            }
            case Kind::Scale:
                if (!ParseUnsigned(value, 10, MaxScale, n) || n == 0)
                    return Fail(word + " must be a whole number from 1 to " + std::to_string(MaxScale) + ": " +
                                Printable(value));
                scale = static_cast<int>(n);  // the last one given wins
                break;
            case Kind::WindowId:
                windowId = value;  // the last one given wins
                if (daemonWord.empty()) daemonWord = word;
                break;
            case Kind::Render:
                if (renderWord.empty()) renderWord = word;
                renderPath = value;  // the last one given wins
                break;
            case Kind::RenderOption:
                renderOptions.push_back({option, value});
                break;
            case Kind::Speed:
                if (!ParseUnsigned(value, 10, SlowestSpeed, n))
                    return Fail(word + " must be a whole number from 0 (fastest) to 99 (slowest): " + Printable(value));
                SetSetting(settings, RunSetting::Speed, Trim(value));
                break;
            case Kind::Galaxies:
                if (Trim(value) == "random") {
                    SetSetting(settings, RunSetting::Random, "1");
                } else if (ParseUnsigned(value, 10, MostGalaxies, n) && n > 0) {
                    SetSetting(settings, RunSetting::Random, "0");
                    SetSetting(settings, RunSetting::NumGalaxy, Trim(value));
                } else {
                    return Fail(word + " must be random or a whole number from 1 to 8: " + Printable(value));
                }
                break;
            case Kind::Switch:
                SetSetting(settings, option->setting, nameIndex == 0 ? "1" : "0");
                break;
            case Kind::Defaults:
                defaults = true;
                break;
            case Kind::Ignored:
            case Kind::Letter:
            case Kind::NoArguments:
                break;
        }
    }

    if (alone != nullptr) {
        CommandLine c;
        if (alone->kind == Kind::Idle) {
            if (args.size() > (idleValue ? 2u : 1u)) return Fail(aloneWord + " takes nothing but its SECONDS");
            uint64_t n = DefaultIdleSeconds;
            if (idleValue && (!ParseUnsigned(*idleValue, 10, MaxIdleSeconds, n) || n == 0))
                return Fail(aloneWord + " must be a whole number of seconds from 1 to " +
                            std::to_string(MaxIdleSeconds) + ": " + Printable(*idleValue));
            c.idleSeconds = static_cast<int>(n);
        } else if (args.size() > 1) {
            return Fail(aloneWord + " takes no arguments");
        }
        c.mode = ModeOf(*alone);
        return c;
    }
    if (autostart) {
        if (args.size() > 2) return Fail(autostartWord + " takes nothing but SECONDS or off");
        CommandLine c;
        c.mode = HostMode::Autostart;
        c.autostartSeconds = *autostart;
        return c;
    }

    CommandLine c;
    const bool lettersGiven = [&] {
        for (const std::string& w : letters)
            if (!Trim(w).empty()) return true;
        return false;
    }();
    if (lettersGiven) {
        c = ParseSaverLetters(letters);
        if (c.mode == HostMode::Error) return c;
    }
    std::string modeWord = lettersGiven ? Trim(letters.front()) : "";
    for (const std::string* other : {&daemonWord, &renderWord}) {
        if (other->empty()) continue;
        if (!modeWord.empty()) return Fail(Printable(modeWord) + " and " + *other + " are two modes: give one");
        modeWord = *other;
    }
    // Options of --render are named as such before anything else is read of a line without it.
    for (const auto& [option, word] : placed)
        if (option->kind == Kind::RenderOption && renderWord.empty()) return Fail(Misplaced(*option, word, c.mode));

    if (renderPath) {
        c = ParseRender(*renderPath, renderOptions);
    } else if (windowId) {
        // A given window wins over $XSCREENSAVER_WINDOW: a panel's preview adds --window-id to
        // the line that also says --root.
        c = CommandLine{};
        if (Trim(*windowId).empty()) return Fail(daemonWord + " needs a window id");
        if (!ParseWindowId(*windowId, c.windowId)) return Fail("not a window id: " + Printable(Trim(*windowId)));
        c.windowText = Printable(Trim(*windowId));
        c.mode = HostMode::Preview;
    } else if (root) {
        c = CommandLine{};
        const std::string given = xscreensaverWindow != nullptr ? Trim(xscreensaverWindow) : "";
        if (!given.empty()) {
            if (!ParseWindowId(given, c.windowId)) {
                c = Fail("XSCREENSAVER_WINDOW is not a window id: " + Printable(given));
                c.lineAtFault = false;
                return c;
            }
            c.windowText = Printable(given);
            c.mode = HostMode::Preview;
        } else {
            c.mode = HostMode::Background;
        }
    } else if (!lettersGiven) {
        c = CommandLine{};
        c.mode = HostMode::Config;
    }
    if (c.mode == HostMode::Error) return c;

    // --span is named before the settings, whatever their order on the line.
    for (const Kind kind : {Kind::Span, Kind::Speed})
        for (const auto& [option, word] : placed)
            if ((kind == Kind::Span) == (option->kind == Kind::Span) && !(option->modes & Bit(c.mode)))
                return Fail(Misplaced(*option, word, c.mode));
    for (const auto& [option, word] : placed)
        if (option->kind == Kind::Span) c.span = true;
    if (scale != 0) {
        c.scale = scale;
        c.render.scale = scale;
    }
    c.displaySystem = displaySystem;
    c.settings = settings;
    c.settingsDefaults = defaults;
    return c;
}

std::string Printable(std::string_view text) {
    // A message stays short whatever was typed: what follows this much is only counted.
    constexpr size_t EchoedLength = 100;
    std::string out;
    auto escape = [&out](unsigned char byte) {
        char code[8];
        std::snprintf(code, sizeof code, "\\x%02x", byte);
        out += code;
    };
    size_t i = 0;
    for (; i < text.size() && out.size() < EchoedLength;) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c == '\\') out += "\\\\";
            else if (c == '\n') out += "\\n";
            else if (c == '\t') out += "\\t";
            else if (c == '\r') out += "\\r";
            else if (c < 0x20 || c == 0x7f) escape(c);
            else out += static_cast<char>(c);
            ++i;
            continue;
        }
        // One UTF-8 sequence: its length and the bounds of its second byte (no overlong forms,
        // no surrogates, nothing past U+10FFFF).
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) length = 2;
        else if (c >= 0xE0 && c <= 0xEF) length = 3, low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
        else if (c >= 0xF0 && c <= 0xF4) length = 4, low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
        bool valid = length > 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            valid = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
        }
        if (!valid) {
            escape(c);
            ++i;
            continue;
        }
        const std::string_view sequence = text.substr(i, length);
        // C1 controls (U+0080..U+009F) and the line and paragraph separators (U+2028, U+2029).
        const bool control = (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) ||
                             sequence == "\xE2\x80\xA8" || sequence == "\xE2\x80\xA9";
        if (control)
            for (char b : sequence) escape(static_cast<unsigned char>(b));
        else
            out += sequence;
        i += length;
    }
    if (i < text.size()) out += "... (" + std::to_string(text.size()) + " bytes in all)";
    if (text.empty() || text.front() == ' ' || text.back() == ' ') return '"' + out + '"';
    return out;
}

namespace {

// Lines of the usage are broken before a piece that would pass this column.
constexpr size_t UsageWidth = 105;
// --help's texts start in this column, after labels that leave room.
constexpr size_t HelpColumn = 19;
// The paragraph of the ignored options is broken before this column.
constexpr size_t ProseWidth = 80;

// An entry as the usage shows it: its first name, with its value when one is needed; an on/off
// pair shows both names.
std::string UsageForm(const Option& o) {
    std::string form = Spelt(o, 0);
    if (o.kind == Kind::Switch) form += "|" + Spelt(o, 1);
    if (o.value == Value::Required) form += std::string(" ") + o.valueName;
    if (o.value == Value::Optional && IsLong(o)) form += std::string(" [") + o.valueName + "]";
    return form;
}

// Pieces laid out after head, broken before one that would pass UsageWidth; later lines start
// under the first piece.
std::string UsageLine(const std::string& head, const std::vector<std::string>& pieces) {
    std::string out = head, line = head;
    for (const std::string& piece : pieces) {
        if (line.size() + 1 + piece.size() > UsageWidth && line.size() > head.size()) {
            out += "\n";
            line = std::string(head.size(), ' ');
            out += line;
            line += piece;
            out += piece;
            continue;
        }
        const std::string gap = line.size() > head.size() ? " " : "";
        line += gap + piece;
        out += gap + piece;
    }
    return out + "\n";
}

std::vector<std::string> Bracketed(std::initializer_list<Usage> usages) {
    std::vector<std::string> pieces;
    for (const Option& o : Options)
        for (Usage u : usages)
            if (o.usage == u) pieces.push_back("[" + UsageForm(o) + "]");
    return pieces;
}

// --help's label of an entry: every name with its value ("/p ID, /l ID", "--help, -h").
std::string HelpLabel(const Option& o) {
    if (o.label != nullptr) return o.label;
    std::string label;
    for (size_t k = 0; k < 2 && o.names[k] != nullptr; ++k) {
        label += (k ? ", " : "") + Spelt(o, k);
        if (o.value == Value::Required) label += std::string(" ") + o.valueName;
        if (o.value == Value::Optional) label += std::string(" [") + o.valueName + "]";
    }
    if (o.shortName != 0) label += std::string(", -") + o.shortName;
    return label;
}

// The entry's text under its label, from column; a label too wide for it is followed by two
// spaces, and the lines after the first start in column.
std::string HelpEntry(const Option& o, size_t column) {
    std::string label = "  " + HelpLabel(o);
    label += label.size() < column ? std::string(column - label.size(), ' ') : "  ";
    std::string out;
    size_t begin = 0;
    for (bool first = true;; first = false) {
        const size_t end = std::string_view(o.help).find('\n', begin);
        out += (first ? label : std::string(HelpColumn, ' ')) +
               std::string(std::string_view(o.help).substr(begin, end - begin)) + "\n";
        if (end == std::string_view::npos) break;
        begin = end + 1;
    }
    return out;
}

}  // namespace

std::string UsageText() {
    std::vector<std::string> choice;
    for (const Option& o : Options)
        if (o.usage == Usage::Choice) choice.push_back(UsageForm(o));
    std::string modes;
    for (const std::string& form : choice) modes += (modes.empty() ? "" : " | ") + form;
    std::vector<std::string> first{"[" + modes + "]"};
    for (const std::string& piece : Bracketed({Usage::WholeScreen, Usage::Drawn})) first.push_back(piece);
    first.push_back("[SETTINGS]");
    std::string out = UsageLine("usage: cosmoria ", first);
    // Each form of --render: the picture's options, after those of the clip on the GIF's line.
    for (const Option& form : Options) {
        if (form.usage != Usage::Form) continue;
        const bool gif = EndsWithGif(form.valueName);
        std::vector<std::string> pieces{UsageForm(form)};
        for (const Option& o : Options)
            if (o.usage == Usage::Picture || o.usage == Usage::Drawn || (gif && o.usage == Usage::Clip))
                pieces.push_back("[" + UsageForm(o) + "]");
        pieces.push_back("[SETTINGS]");
        out += UsageLine("       cosmoria ", pieces);
    }
    for (const Option& o : Options)
        if (o.usage == Usage::Own) out += UsageLine("       cosmoria ", {UsageForm(o)});
    return out + UsageLine("SETTINGS: ", Bracketed({Usage::Setting}));
}

std::string HelpText(const char* version) {
    std::string out = std::string("Cosmoria ") + version + ": galaxies collide on your screen while it is idle.\n" +
                      UsageText() + "\n";
    // The on/off pairs line their texts up among themselves.
    size_t pairs = 0;
    for (const Option& o : Options)
        if (o.kind == Kind::Switch) pairs = std::max(pairs, 2 + HelpLabel(o).size() + 1);
    bool settings = false;
    for (const Option& o : Options) {
        if (o.help[0] == '\0') continue;
        if (o.usage == Usage::Setting && !settings) {
            out += "Settings for this run, in place of the saved ones (the saver and --render only;\n"
                   "nothing is saved):\n";
            settings = true;
        }
        out += HelpEntry(o, o.kind == Kind::Switch ? pairs : HelpColumn);
    }
    std::string line = "Taken from saver daemons and ignored:";
    bool firstIgnored = true;
    for (const Option& o : Options) {
        if (o.kind != Kind::Ignored) continue;
        std::string piece = (firstIgnored ? "" : ",") + std::string(" ") + UsageForm(o);
        firstIgnored = false;
        if (line.size() + piece.size() + 1 > ProseWidth) {
            out += line + (piece[0] == ',' ? ",\n" : "\n");
            line = piece.substr(piece[0] == ',' ? 2 : 1);
        } else {
            line += piece;
        }
    }
    out += line + ".\n";
    out += "Mode letters follow '/' or '-', in either case; long options take one dash or two,\n"
           "in any order.\n"
           "Settings: ${XDG_CONFIG_HOME:-$HOME/.config}/cosmoria/control.ini, section\n"
           "[Screen Saver.Cosmoria], and while ~/.xscreensaver lists Cosmoria, its line there\n"
           "(the dialog shows and saves both); see the manual page cosmoria(1).\n";
    return out;
}
