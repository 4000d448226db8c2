// The command line, read as the platform's saver host reads it, plus the X11 saver daemons'
// forms and our own long options. Pure: it decides the mode and names what was wrong; the
// caller prints and exits.
#include "command_line.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool ParseUnsigned(const std::string& text, int base, uint64_t limit, uint64_t& value) {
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

CommandLine ParseRender(const std::vector<std::string>& args) {
    CommandLine c;
    c.mode = HostMode::Render;
    if (args.size() < 2 || args[1].empty() || (args[1][0] == '-' && args[1] != "-"))
        return Fail("--render needs the path of the PNG file to write");
    c.render.path = args[1];
    for (size_t i = 2; i < args.size(); i += 2) {
        const std::string& option = args[i];
        if (option != "--size" && option != "--seed" && option != "--ticks")
            return Fail("unknown option for --render: " + option);
        if (i + 1 >= args.size()) return Fail(option + " needs a value");
        const std::string& value = args[i + 1];
        uint64_t n = 0;
        if (option == "--size") {
            size_t x = value.find_first_of("xX");
            uint64_t w = 0, h = 0;
            if (x == std::string::npos || !ParseUnsigned(value.substr(0, x), 10, 16384, w) ||
                !ParseUnsigned(value.substr(x + 1), 10, 16384, h) || w == 0 || h == 0)
                return Fail("--size must be WIDTHxHEIGHT, each from 1 to 16384: " + value);
            c.render.width = static_cast<int>(w);
            c.render.height = static_cast<int>(h);
        } else if (option == "--seed") {
            if (!ParseUnsigned(value, 10, 4294967295u, n))
                return Fail("--seed must be a whole number from 0 to 4294967295: " + value);
            c.render.seedGiven = true;
            c.render.seed = static_cast<uint32_t>(n);
        } else {
            if (!ParseUnsigned(value, 10, 4294967295u, n))
                return Fail("--ticks must be a whole number from 0 to 4294967295: " + value);
            c.render.ticks = static_cast<uint32_t>(n);
        }
    }
    return c;
}

}  // namespace

bool ParseWindowId(const std::string& text, uint64_t& id) {
    uint64_t v = 0;
    bool ok = (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
                  ? ParseUnsigned(text.substr(2), 16, 0xFFFFFFFFu, v)
                  : ParseUnsigned(text, 10, 0xFFFFFFFFu, v);
    if (!ok || v == 0) return false;
    id = v;
    return true;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args, const char* xscreensaverWindow) {
    if (!args.empty()) {
        const std::string& first = args[0];
        if (first == "--help" || first == "-h") {
            if (args.size() > 1) return Fail("--help takes no arguments");
            CommandLine c;
            c.mode = HostMode::Help;
            return c;
        }
        if (first == "--version") {
            if (args.size() > 1) return Fail("--version takes no arguments");
            CommandLine c;
            c.mode = HostMode::Version;
            return c;
        }
        if (first == "--render") return ParseRender(args);
        if (first.rfind("--", 0) == 0) return Fail("unknown option: " + first);
        if (first == "-root") {
            if (args.size() > 1) return Fail("-root takes no arguments: " + args[1]);
            CommandLine c;
            if (xscreensaverWindow != nullptr && *xscreensaverWindow != '\0') {
                if (!ParseWindowId(xscreensaverWindow, c.windowId))
                    return Fail(std::string("XSCREENSAVER_WINDOW is not a window id: ") + xscreensaverWindow);
                c.mode = HostMode::Preview;
            } else {
                c.mode = HostMode::FullScreen;
            }
            return c;
        }
        if (first == "-window-id") {
            if (args.size() != 2) return Fail("-window-id needs one window id");
            CommandLine c;
            if (!ParseWindowId(args[1], c.windowId)) return Fail("not a window id: " + args[1]);
            c.mode = HostMode::Preview;
            return c;
        }
    }

    // The saver letters, read from the whole line as the platform's host reads it.
    std::string line;
    for (size_t i = 0; i < args.size(); ++i) line += (i ? " " : "") + args[i];
    size_t p = 0;
    while (p < line.size() && IsBlank(line[p])) ++p;
    CommandLine c;
    if (p == line.size()) {
        c.mode = HostMode::Config;
        return c;
    }
    const size_t start = p;
    if (line[p] == '-' || line[p] == '/') ++p;
    if (p == line.size()) return Fail("no mode letter after '" + line.substr(p - 1, 1) + "'");
    char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(line[p])));
    std::string rest = line.substr(p + 1);
    size_t r = 0;
    if (!rest.empty() && rest[0] == ':') r = 1;
    while (r < rest.size() && IsBlank(rest[r])) ++r;
    std::string argument = rest.substr(r);
    while (!argument.empty() && IsBlank(argument.back())) argument.pop_back();
    switch (letter) {
        case 's':
        case 'a':
            if (!rest.empty()) return Fail(std::string("unexpected text after /") + letter + ": " + rest);
            c.mode = letter == 's' ? HostMode::FullScreen : HostMode::Password;
            return c;
        case 'p':
        case 'l':
            if (argument.empty()) return Fail(std::string("/") + letter + " needs a window id");
            if (!ParseWindowId(argument, c.windowId)) return Fail("not a window id: " + argument);
            c.mode = HostMode::Preview;
            return c;
        case 'c':
            // A handle after /c names the window to stay above; we find the focused one ourselves.
            if (!argument.empty() && !ParseWindowId(argument, c.windowId))
                return Fail("not a window id: " + argument);
            c.mode = HostMode::Config;
            c.configOwned = true;
            return c;
        default:
            return Fail("unknown mode: " + line.substr(start));
    }
}

std::string UsageText() {
    return "usage: cosmoria [/s | /p ID | /c | /a | -root | -window-id ID | --help | --version]\n"
           "       cosmoria --render FILE.png [--size WxH] [--seed N] [--ticks T]\n";
}
