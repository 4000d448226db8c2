// The command line, read as the platform's saver host reads it, plus the X11 saver daemons'
// forms and our own long options. Pure: it decides the mode and names what was wrong; the
// caller prints and exits.
//
// Long options are picked out of the line first, wherever they stand; the words left over are
// the saver letters, read from the joined line as the platform's host reads it. One mode per
// line: the letters, --root/--window-id, --render, --help or --version.
#include "command_line.h"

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

CommandLine ParseRender(const std::vector<std::string>& args) {
    CommandLine c;
    c.mode = HostMode::Render;
    if (args.size() < 2 || args[1].empty() || (args[1][0] == '-' && args[1] != "-"))
        return Fail("--render needs the path of the PNG or GIF file to write");
    c.render.path = args[1];
    if (EndsWithGif(c.render.path)) c.render.format = RenderFormat::Gif;
    std::string gifOption;  // the first option that only a GIF takes
    for (size_t i = 2; i < args.size(); i += 2) {
        const std::string& option = args[i];
        if (option != "--size" && option != "--seed" && option != "--ticks" && option != "--from" &&
            option != "--every" && option != "--format")
            return Fail("unknown option for --render: " + Printable(option));
        if (i + 1 >= args.size()) return Fail(option + " needs a value");
        const std::string& value = args[i + 1];
        uint64_t n = 0;
        if (option == "--size") {
            size_t x = value.find_first_of("xX");
            uint64_t w = 0, h = 0;
            if (x == std::string::npos || !ParseUnsigned(value.substr(0, x), 10, 16384, w) ||
                !ParseUnsigned(value.substr(x + 1), 10, 16384, h) || w == 0 || h == 0)
                return Fail("--size must be WIDTHxHEIGHT, each from 1 to 16384: " + Printable(value));
            c.render.width = static_cast<int>(w);
            c.render.height = static_cast<int>(h);
        } else if (option == "--seed") {
            if (!ParseUnsigned(value, 10, 4294967295u, n))
                return Fail("--seed must be a whole number from 0 to 4294967295: " + Printable(value));
            c.render.seedGiven = true;
            c.render.seed = static_cast<uint32_t>(n);
        } else if (option == "--format") {
            const std::string format = Trim(value);
            if (format != "png" && format != "gif") return Fail("--format must be png or gif: " + Printable(value));
            c.render.format = format == "gif" ? RenderFormat::Gif : RenderFormat::Png;
        } else if (option == "--from") {
            if (!ParseUnsigned(value, 10, 4294967295u, n))
                return Fail("--from must be a whole number from 0 to 4294967295: " + Printable(value));
            c.render.from = static_cast<uint32_t>(n);
            if (gifOption.empty()) gifOption = option;
        } else if (option == "--every") {
            if (!ParseUnsigned(value, 10, 4294967295u, n) || n == 0)
                return Fail("--every must be a whole number from 1 to 4294967295: " + Printable(value));
            c.render.every = static_cast<uint32_t>(n);
            if (gifOption.empty()) gifOption = option;
        } else {
            if (!ParseUnsigned(value, 10, 4294967295u, n))
                return Fail("--ticks must be a whole number from 0 to 4294967295: " + Printable(value));
            c.render.ticks = static_cast<uint32_t>(n);
        }
    }
    if (!gifOption.empty() && c.render.format != RenderFormat::Gif)
        return Fail(gifOption + " is for a GIF: a FILE.gif, or --format gif");
    if (c.render.from > c.render.ticks)
        return Fail("--from " + std::to_string(c.render.from) + " is past the last tick, --ticks " +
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
    char letter = static_cast<char>(std::tolower(raw));
    std::string rest = line.substr(p + 1);
    size_t r = 0;
    if (!rest.empty() && rest[0] == ':') r = 1;
    std::string argument = Trim(rest.substr(r));
    switch (letter) {
        case 's':
        case 'a':
            if (!Trim(rest).empty())
                return Fail(std::string("unexpected text after /") + letter + ": " + Printable(Trim(rest)));
            c.mode = letter == 's' ? HostMode::FullScreen : HostMode::Password;
            return c;
        case 'p':
        case 'l':
            if (argument.empty()) return Fail(std::string("/") + letter + " needs a window id");
            if (!ParseWindowId(argument, c.windowId)) return Fail("not a window id: " + Printable(argument));
            c.mode = HostMode::Preview;
            return c;
        case 'c':
            // A handle after /c names the window to stay above; we find the focused one ourselves.
            if (!argument.empty() && !ParseWindowId(argument, c.windowId))
                return Fail("not a window id: " + Printable(argument));
            c.mode = HostMode::Config;
            c.configOwned = true;
            return c;
        default:
            return Fail("unknown mode: " + Printable(Trim(line.substr(start))));
    }
}

enum class Kind { Help, Version, Root, Span, WindowId, Render, RenderOption, Speed, Galaxies, Switch, Defaults, Ignored };

struct LongOption {
    const char* name;
    Kind kind;
    bool takesValue;
    RunSetting setting = RunSetting::Speed;  // Switch: the key it sets
    const char* value = "";   // Switch: the value it sets
};

// Options that saver daemons hand to every saver and that mean nothing here (frame counters,
// colour-map installation, visuals) are taken and ignored.
constexpr LongOption LongOptions[] = {
    {"help", Kind::Help, false},
    {"version", Kind::Version, false},
    {"root", Kind::Root, false},
    {"span", Kind::Span, false},
    {"window-id", Kind::WindowId, true},
    {"render", Kind::Render, true},
    {"size", Kind::RenderOption, true},
    {"seed", Kind::RenderOption, true},
    {"ticks", Kind::RenderOption, true},
    {"from", Kind::RenderOption, true},
    {"every", Kind::RenderOption, true},
    {"format", Kind::RenderOption, true},
    {"speed", Kind::Speed, true},
    {"galaxies", Kind::Galaxies, true},
    {"wrap", Kind::Switch, false, RunSetting::Wrap, "1"},
    {"no-wrap", Kind::Switch, false, RunSetting::Wrap, "0"},
    {"trails", Kind::Switch, false, RunSetting::Erase, "1"},
    {"no-trails", Kind::Switch, false, RunSetting::Erase, "0"},
    {"clear", Kind::Switch, false, RunSetting::Cls, "1"},
    {"no-clear", Kind::Switch, false, RunSetting::Cls, "0"},
    {"defaults", Kind::Defaults, false},
    {"fps", Kind::Ignored, false},
    {"no-fps", Kind::Ignored, false},
    {"install", Kind::Ignored, false},
    {"noinstall", Kind::Ignored, false},
    {"mono", Kind::Ignored, false},
    {"visual", Kind::Ignored, true},
};

// The long option a word names with one dash or two, or null. "-h" is help's short form.
const LongOption* FindLongOption(const std::string& word) {
    if (word == "-h") return &LongOptions[0];
    std::string name;
    if (word.rfind("--", 0) == 0)
        name = word.substr(2);
    else if (word.size() > 2 && word[0] == '-')
        name = word.substr(1);
    else
        return nullptr;
    for (const LongOption& o : LongOptions)
        if (name == o.name) return &o;
    return nullptr;
}

void SetSetting(std::vector<SettingOverride>& settings, RunSetting setting, const std::string& text) {
    for (SettingOverride& s : settings)
        if (s.setting == setting) {
            s.text = text;
            return;
        }
    settings.push_back({setting, text});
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

CommandLine ParseCommandLine(const std::vector<std::string>& args, const char* xscreensaverWindow) {
    std::vector<std::string> letters;           // words that are no long option
    std::vector<std::string> render;            // --render PATH and its options, spelt with two dashes
    std::vector<SettingOverride> settings;
    std::optional<std::string> windowId;
    std::string renderWord, daemonWord, helpWord, renderOptionWord, settingWord, spanWord;
    bool root = false;
    bool defaults = false;

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        const LongOption* option = FindLongOption(word);
        if (option == nullptr) {
            if (word.rfind("--", 0) == 0) return Fail("unknown option: " + Printable(word));
            letters.push_back(word);
            continue;
        }
        std::string value;
        if (option->takesValue) {
            if (i + 1 >= args.size()) {
                if (option->kind == Kind::WindowId) return Fail(word + " needs a window id");
                return Fail(word + " needs a value");
            }
            value = args[++i];
        }
        uint64_t n = 0;
        switch (option->kind) {
            case Kind::Help:
            case Kind::Version:
                helpWord = word;
                break;
            case Kind::Root:
                root = true;
                if (daemonWord.empty()) daemonWord = word;
                break;
            case Kind::Span:
                spanWord = word;
                break;
            case Kind::WindowId:
                windowId = value;  // the last one given wins
                if (daemonWord.empty()) daemonWord = word;
                break;
            case Kind::Render:
                if (!renderWord.empty()) return Fail("--render is given twice");
                renderWord = word;
                render.insert(render.begin(), {"--render", value});
                break;
            case Kind::RenderOption:
                if (renderOptionWord.empty()) renderOptionWord = word;
                render.push_back(std::string("--") + option->name);
                render.push_back(value);
                break;
            case Kind::Speed:
                if (!ParseUnsigned(value, 10, SlowestSpeed, n))
                    return Fail(word + " must be a whole number from 0 (fastest) to 99 (slowest): " + Printable(value));
                SetSetting(settings, RunSetting::Speed, Trim(value));
                if (settingWord.empty()) settingWord = word;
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
                if (settingWord.empty()) settingWord = word;
                break;
            case Kind::Switch:
                SetSetting(settings, option->setting, option->value);
                if (settingWord.empty()) settingWord = word;
                break;
            case Kind::Defaults:
                defaults = true;
                if (settingWord.empty()) settingWord = word;
                break;
            case Kind::Ignored:
                break;
        }
    }

    if (!helpWord.empty()) {
        if (args.size() > 1) return Fail(helpWord + " takes no arguments");
        CommandLine c;
        c.mode = FindLongOption(helpWord)->kind == Kind::Help ? HostMode::Help : HostMode::Version;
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
    if (!renderOptionWord.empty() && renderWord.empty())
        return Fail(renderOptionWord + " is an option of --render");

    if (!renderWord.empty()) {
        c = ParseRender(render);
    } else if (windowId) {
        // A given window wins over $XSCREENSAVER_WINDOW: a panel's preview adds --window-id to
        // the line that also says --root.
        c = CommandLine{};
        if (Trim(*windowId).empty()) return Fail(daemonWord + " needs a window id");
        if (!ParseWindowId(*windowId, c.windowId)) return Fail("not a window id: " + Printable(Trim(*windowId)));
        c.mode = HostMode::Preview;
    } else if (root) {
        c = CommandLine{};
        const std::string given = xscreensaverWindow != nullptr ? Trim(xscreensaverWindow) : "";
        if (!given.empty()) {
            if (!ParseWindowId(given, c.windowId))
                return Fail("XSCREENSAVER_WINDOW is not a window id: " + Printable(given));
            c.mode = HostMode::Preview;
        } else {
            c.mode = HostMode::Background;
        }
    } else if (!lettersGiven) {
        c = CommandLine{};
        c.mode = HostMode::Config;
    }
    if (c.mode == HostMode::Error) return c;

    if (!spanWord.empty()) {
        if (c.mode != HostMode::FullScreen && c.mode != HostMode::Background)
            return Fail(spanWord + " is for /s and --root on the whole screen, not for this mode");
        c.span = true;
    }
    if (!settings.empty() || defaults) {
        if (c.mode == HostMode::Config) return Fail(settingWord + " is for the saver and --render, not for the settings dialog");
        if (c.mode == HostMode::Password) return Fail(settingWord + " is for the saver and --render, not for /a");
        c.settings = settings;
        c.settingsDefaults = defaults;
    }
    return c;
}

std::string Printable(std::string_view text) {
    std::string out;
    auto escape = [&out](unsigned char byte) {
        char code[8];
        std::snprintf(code, sizeof code, "\\x%02x", byte);
        out += code;
    };
    for (size_t i = 0; i < text.size();) {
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
    if (text.empty() || text.front() == ' ' || text.back() == ' ') return '"' + out + '"';
    return out;
}

std::string UsageText() {
    return "usage: cosmoria [/s | /p ID | /c | /a | --root | --window-id ID | --help | --version] [--span] [SETTINGS]\n"
           "       cosmoria --render FILE.png [--size WxH] [--seed N] [--ticks T] [SETTINGS]\n"
           "       cosmoria --render FILE.gif [--from F] [--every K] [--size WxH] [--seed N] [--ticks T]\n"
           "                [--format png|gif] [SETTINGS]\n"
           "SETTINGS: [--speed N] [--galaxies N|random] [--wrap|--no-wrap] [--trails|--no-trails]\n"
           "          [--clear|--no-clear] [--defaults]\n";
}
