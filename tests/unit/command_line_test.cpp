#include "platform/host/command_line.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <sstream>

namespace {

// The profile key each setting stands for.
std::string SettingName(RunSetting setting) {
    // There is no default label, so a compiler that checks switches over enums can point out a
    // setting that was added without a name here.
    switch (setting) {
        case RunSetting::Speed: return "Speed";
        case RunSetting::Random: return "Random";
        case RunSetting::NumGalaxy: return "NumGalaxy";
        case RunSetting::Wrap: return "Wrap";
        case RunSetting::Erase: return "Erase";
        case RunSetting::Cls: return "Cls";
    }
    return "?";
}

// Breaks a line at white space, with no quoting: "/p 12345" gives two words and an empty line
// gives none. It cannot produce an empty word or one with a blank inside, so tests that need those
// build the vector themselves.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> args;
    std::istringstream in(line);
    for (std::string word; in >> word;) args.push_back(word);
    return args;
}

const char* Name(HostMode m) {
    switch (m) {
        case HostMode::FullScreen: return "FullScreen";
        case HostMode::Background: return "Background";
        case HostMode::Preview: return "Preview";
        case HostMode::Config: return "Config";
        case HostMode::Password: return "Password";
        case HostMode::Render: return "Render";
        case HostMode::Help: return "Help";
        case HostMode::Version: return "Version";
        case HostMode::XscreensaverAdd: return "XscreensaverAdd";
        case HostMode::XscreensaverRemove: return "XscreensaverRemove";
        case HostMode::IdleWatch: return "IdleWatch";
        case HostMode::Autostart: return "Autostart";
        case HostMode::Error: return "Error";
    }
    return "?";
}

}  // namespace

TEST(CommandLine, SaverLettersAndDaemonForms) {
    struct Case {
        const char* line;
        const char* xscreensaverWindow;
        HostMode mode;
        uint64_t windowId;
        bool owned;
    } cases[] = {
        {"", nullptr, HostMode::Config, 0, false},
        {"/s", nullptr, HostMode::FullScreen, 0, false},
        {"-S", nullptr, HostMode::FullScreen, 0, false},
        {"s", nullptr, HostMode::FullScreen, 0, false},
        {"/p 12345", nullptr, HostMode::Preview, 12345, false},
        {"/P:0x2a", nullptr, HostMode::Preview, 42, false},
        {"-l 77", nullptr, HostMode::Preview, 77, false},
        {"/c", nullptr, HostMode::Config, 0, true},
        {"/c:4660", nullptr, HostMode::Config, 4660, true},
        {"/a", nullptr, HostMode::Password, 0, false},
        // --root with no window to draw in: the desktop background, not the full-screen saver.
        {"-root", nullptr, HostMode::Background, 0, false},
        {"-root", "", HostMode::Background, 0, false},
        {"-root", "0x400007", HostMode::Preview, 0x400007, false},
        {"-window-id 4194311", nullptr, HostMode::Preview, 4194311, false},
        {"-window-id 0XFFFFFFFF", nullptr, HostMode::Preview, 0xFFFFFFFF, false},
        {"--help", nullptr, HostMode::Help, 0, false},
        {"-help", nullptr, HostMode::Help, 0, false},
        {"--version", nullptr, HostMode::Version, 0, false},
        {"--xscreensaver-add", nullptr, HostMode::XscreensaverAdd, 0, false},
        {"-xscreensaver-remove", "0x400007", HostMode::XscreensaverRemove, 0, false},
        {"--idle", nullptr, HostMode::IdleWatch, 0, false},
        {"-idle 2", nullptr, HostMode::IdleWatch, 0, false},
        // Every long option with one dash or two, in any order; a given window wins over
        // $XSCREENSAVER_WINDOW (a settings panel's preview adds --window-id to --root), and the
        // last one given wins over an earlier one.
        {"--root", nullptr, HostMode::Background, 0, false},
        {"--root", "0x400007", HostMode::Preview, 0x400007, false},
        {"--root --window-id 0x2a", "0x400007", HostMode::Preview, 42, false},
        {"-window-id 0x2a -root", "0x400007", HostMode::Preview, 42, false},
        {"--root --window-id 0x2a", "not-read", HostMode::Preview, 42, false},
        {"--window-id 7 --window-id 9", nullptr, HostMode::Preview, 9, false},
        // What daemons hand every saver, taken and ignored.
        {"--fps --root --no-fps --install --noinstall --mono --visual TrueColor", nullptr, HostMode::Background, 0,
         false},
        {"-fps -visual default -window-id 5", nullptr, HostMode::Preview, 5, false},
        {"/s -mono", nullptr, HostMode::FullScreen, 0, false},
        // Settings go with every mode that draws, before or after it.
        {"--speed 5 /p 12", nullptr, HostMode::Preview, 12, false},
        {"/s --wrap", nullptr, HostMode::FullScreen, 0, false},
        {"--trails --render x.png", nullptr, HostMode::Render, 0, false},
    };
    for (const Case& c : cases) {
        CommandLine got = ParseCommandLine(Split(c.line), c.xscreensaverWindow);
        EXPECT_EQ(Name(got.mode), Name(c.mode)) << "'" << c.line << "': " << got.error;
        EXPECT_EQ(got.windowId, c.windowId) << "'" << c.line << "'";
        EXPECT_EQ(got.configOwned, c.owned) << "'" << c.line << "'";
    }
}

// Blanks around a window id count for nothing, wherever the id comes from: as a word of its own
// after /p, as the value of --window-id, or in $XSCREENSAVER_WINDOW. Blank words are blanks of
// the line, as Win32's saver host reads it.
TEST(CommandLine, IdleTakesItsSecondsOrTenMinutes) {
    for (const auto& [line, seconds] : {std::pair{"--idle", 600}, {"--idle 1", 1}, {"-idle 86400", 86400}}) {
        const CommandLine got = ParseCommandLine(Split(line), nullptr);
        EXPECT_EQ(Name(got.mode), Name(HostMode::IdleWatch)) << line << ": " << got.error;
        EXPECT_EQ(got.idleSeconds, seconds) << line;
    }
}

// Blanks around a window id count for nothing, wherever the id comes from: as a word of its own
// after /p, as the value of --window-id, or in $XSCREENSAVER_WINDOW. Blank words are blanks of
// the line, as Win32's saver host reads it.
TEST(CommandLine, BlanksAroundAWindowIdAreIgnoredAlike) {
    struct Case {
        // Vectors rather than one line, because Split would drop the very blanks that are under
        // test.
        std::vector<std::string> args;
        const char* xscreensaverWindow;
        HostMode mode;
        uint64_t windowId;
    } cases[] = {
        {{"/p", " 12"}, nullptr, HostMode::Preview, 12},
        {{"/p", "12\t "}, nullptr, HostMode::Preview, 12},
        {{"-window-id", " 12"}, nullptr, HostMode::Preview, 12},
        {{"--window-id", "\t0x0c "}, nullptr, HostMode::Preview, 12},
        {{"-root"}, " 12", HostMode::Preview, 12},
        {{"--root"}, "0xc\t", HostMode::Preview, 12},
        {{"--root"}, "  ", HostMode::Background, 0},  // as an empty variable
        {{"/s", ""}, nullptr, HostMode::FullScreen, 0},
        {{"", " "}, nullptr, HostMode::Config, 0},
    };
    for (const Case& c : cases) {
        CommandLine got = ParseCommandLine(c.args, c.xscreensaverWindow);
        // args[0] serves as the label, so each row must hold at least one word, even if that word
        // is empty.
        EXPECT_EQ(Name(got.mode), Name(c.mode)) << c.args[0] << ": " << got.error;
        EXPECT_EQ(got.windowId, c.windowId) << c.args[0];
    }
    // What is left after the blanks must still be a whole id.
    for (const auto& args : {std::vector<std::string>{"/p", " 1 2"}, std::vector<std::string>{"-window-id", " 1 2"}}) {
        CommandLine got = ParseCommandLine(args, nullptr);
        // The echo shows the id after trimming: " 1 2" is reported as "1 2". Only the outer blanks
        // go, and the inner one makes it no id.
        EXPECT_EQ(got.error, "not a window id: 1 2") << args[0];
    }
    // The same bad text gets a message that names the variable when it came from there, so that
    // the user looks in the right place.
    EXPECT_EQ(ParseCommandLine({"-root"}, " 1 2").error, "XSCREENSAVER_WINDOW is not a window id: 1 2");
    // A value of blanks alone counts as a missing value, not as a malformed id, and gets the
    // message for the former.
    EXPECT_EQ(ParseCommandLine({"--window-id", "  "}, nullptr).error, "--window-id needs a window id");
}

// Each settings option becomes the profile text of its key; the last of two for one key wins.
// --span keeps one scene over every monitor; without it each monitor has its own.
TEST(CommandLine, SpanGoesWithTheWholeScreenModes) {
    struct Case {
        const char* line;
        HostMode mode;
        // A flag beside the mode, false unless --span is given, and it may stand before or after
        // the word that picks the mode.
        bool span;
    } cases[] = {
        {"/s", HostMode::FullScreen, false},
        {"/s --span", HostMode::FullScreen, true},
        {"-span -S", HostMode::FullScreen, true},
        {"--root", HostMode::Background, false},
        {"--span --root --wrap", HostMode::Background, true},
    };
    for (const Case& c : cases) {
        CommandLine got = ParseCommandLine(Split(c.line), nullptr);
        EXPECT_EQ(Name(got.mode), Name(c.mode)) << "'" << c.line << "': " << got.error;
        EXPECT_EQ(got.span, c.span) << "'" << c.line << "'";
    }
}

// --display-system names the system of the modes that draw on a screen, in either case, the
// last one given winning; left out, the session's own (empty).
TEST(CommandLine, DisplaySystemGoesWithTheScreenModes) {
    struct Case {
        const char* line;
        const char* xscreensaverWindow;
        HostMode mode;
        const char* system;
    } cases[] = {
        {"/s", nullptr, HostMode::FullScreen, ""},
        {"/s --display-system x11", nullptr, HostMode::FullScreen, "x11"},
        {"-display-system Wayland --root", nullptr, HostMode::Background, "wayland"},
        {"--root --display-system qt --display-system x11", nullptr, HostMode::Background, "x11"},
        {"--root --display-system x11", "0x400007", HostMode::Preview, "x11"},
        {"/p 12 --display-system QT", nullptr, HostMode::Preview, "qt"},
    };
    for (const Case& c : cases) {
        CommandLine got = ParseCommandLine(Split(c.line), c.xscreensaverWindow);
        EXPECT_EQ(Name(got.mode), Name(c.mode)) << "'" << c.line << "': " << got.error;
        EXPECT_EQ(got.displaySystem, c.system) << "'" << c.line << "'";
    }
}

// --scale N goes with every mode that draws, the render's picture too; elsewhere, or out of
// 1 to 8, it is one line.
TEST(CommandLine, ScaleGoesWithTheModesThatDraw) {
    struct Case {
        const char* line;
        HostMode mode;
        // 0 says that no scale was given. An Error leaves it at 0 even if the number itself was
        // good, as in "/c --scale 2".
        int scale;           // CommandLine::scale
        // The same option also sets the render's scale, whatever the mode, but here the value
        // without the option is 1, a picture at its plain size.
        int renderScale;     // RenderOptions::scale
        // Compared whole, so an empty string also demands that a good line leaves no message.
        // Messages spell the option as typed: "-scale" with one dash stays "-scale".
        const char* error;   // Error: the line
    } cases[] = {
        {"/s", HostMode::FullScreen, 0, 1, ""},
        {"/s --scale 2", HostMode::FullScreen, 2, 2, ""},
        {"-scale 8 --root", HostMode::Background, 8, 8, ""},
        {"/p 12 --scale 1", HostMode::Preview, 1, 1, ""},
        {"--render a.png --size 640x400 --scale 2", HostMode::Render, 2, 2, ""},
        {"--render a.gif --scale 3 --every 2", HostMode::Render, 3, 3, ""},
        {"/s --scale 2 --scale 3", HostMode::FullScreen, 3, 3, ""},
        {"/s --scale 0", HostMode::Error, 0, 1, "--scale must be a whole number from 1 to 8: 0"},
        {"/s --scale 9", HostMode::Error, 0, 1, "--scale must be a whole number from 1 to 8: 9"},
        {"--root --scale 2x", HostMode::Error, 0, 1, "--scale must be a whole number from 1 to 8: 2x"},
        {"/s --scale", HostMode::Error, 0, 1, "--scale needs a value"},
        {"/c --scale 2", HostMode::Error, 0, 1, "--scale is for the saver and --render, not for the settings dialog"},
        {"--scale 2", HostMode::Error, 0, 1, "--scale is for the saver and --render, not for the settings dialog"},
        {"/a -scale 2", HostMode::Error, 0, 1, "-scale is for the saver and --render, not for /a"},
    };
    for (const Case& c : cases) {
        CommandLine got = ParseCommandLine(Split(c.line), nullptr);
        EXPECT_EQ(Name(got.mode), Name(c.mode)) << "'" << c.line << "': " << got.error;
        EXPECT_EQ(got.scale, c.scale) << "'" << c.line << "'";
        EXPECT_EQ(got.render.scale, c.renderScale) << "'" << c.line << "'";
        EXPECT_EQ(got.error, c.error) << "'" << c.line << "'";
    }
}

// One option may write more than one key. A number for --galaxies sets Random=0 and NumGalaxy,
// while "random" sets Random=1 alone. That is why "--galaxies 3 --galaxies random" ends as
// "Random=1 NumGalaxy=3": the second option replaces the first key and leaves the other in place.
TEST(CommandLine, SettingsBecomeProfileValues) {
    struct Case {
        const char* line;
        // A repeated key keeps its first place and takes the newer text. The text is kept as
        // typed, so "007" is not shortened to "7".
        const char* expected;  // key=text, in the order the keys were first given
    } cases[] = {
        {"/s", ""},
        {"--render a.png --speed 5", "Speed=5"},
        {"/s -speed 99 --galaxies 8 -wrap --trails --no-clear", "Speed=99 Random=0 NumGalaxy=8 Wrap=1 Erase=1 Cls=0"},
        {"--root --galaxies random", "Random=1"},
        {"--root --galaxies 3 --galaxies random", "Random=1 NumGalaxy=3"},
        {"--root --no-wrap --wrap --clear --no-trails", "Wrap=1 Cls=1 Erase=0"},
        {"--root -wrap -no-wrap", "Wrap=0"},
        {"--window-id 5 --speed 0 --speed 007", "Speed=007"},
    };
    for (const Case& c : cases) {
        CommandLine got = ParseCommandLine(Split(c.line), nullptr);
        // Stops before the settings are compared, so that a refused line is reported by its
        // message and not as a puzzling list of keys.
        ASSERT_NE(got.mode, HostMode::Error) << c.line << ": " << got.error;
        std::string settings;
        // Joins the overrides in the order they are stored, which makes that order part of what is
        // checked.
        for (const SettingOverride& s : got.settings)
            settings += (settings.empty() ? "" : " ") + SettingName(s.setting) + "=" + s.text;
        EXPECT_EQ(settings, c.expected) << c.line;
    }
    // --defaults names no key itself: it says what the keys not given read as.
    struct DefaultsCase {
        const char* line;
        // True when --defaults was given, in either spelling and on either side of the mode. It is
        // independent of single settings: "--speed 30" alone leaves it false.
        bool defaults;
    } defaultsCases[] = {
        {"--root --defaults --galaxies random", true},
        {"-defaults --render a.png", true},
        {"--window-id 5 --speed 30", false},
        {"/p 5 --defaults", true},
    };
    for (const DefaultsCase& c : defaultsCases) {
        CommandLine got = ParseCommandLine(Split(c.line), nullptr);
        ASSERT_NE(got.mode, HostMode::Error) << c.line << ": " << got.error;
        EXPECT_EQ(got.settingsDefaults, c.defaults) << c.line;
    }
    // Blanks around a number are ignored here too; the text is what a profile line would hold.
    CommandLine blanks = ParseCommandLine({"/s", "--speed", " 7 "}, nullptr);
    // Guards the [0] below, which would read past the end of an empty list if the line had been
    // refused.
    ASSERT_EQ(blanks.settings.size(), 1u) << blanks.error;
    EXPECT_EQ(blanks.settings[0].text, "7");
}

// Values said as options, and read back by the parser as those values (within what the options
// take); the words of a line other than its settings kept as they were.
TEST(CommandLine, SettingsSaidAsOptions) {
    using S = RunSetting;
    struct Case {
        const char* why;
        std::vector<SettingValue> values;
        const char* words;
        const char* readBack;  // key=text as the parser gives them back
    } cases[] = {
        {"nothing to say", {}, "", ""},
        {"each setting, in the table's order",
         {{S::Cls, 0}, {S::Erase, 1}, {S::Wrap, 1}, {S::NumGalaxy, 5}, {S::Random, 0}, {S::Speed, 7}},
         "--speed 7 --galaxies 5 --wrap --trails --no-clear", "Speed=7 Random=0 NumGalaxy=5 Wrap=1 Erase=1 Cls=0"},
        {"switches off by their other name", {{S::Wrap, 0}, {S::Erase, 0}, {S::Cls, 1}}, "--no-wrap --no-trails --clear",
         "Wrap=0 Erase=0 Cls=1"},
        {"random wins over a count", {{S::Random, 1}, {S::NumGalaxy, 5}}, "--galaxies random", "Random=1"},
        {"a count alone, without Random, is not said", {{S::NumGalaxy, 5}}, "", ""},
        {"9, the stored form of 8, as 8", {{S::Random, 0}, {S::NumGalaxy, 9}}, "--galaxies 8", "Random=0 NumGalaxy=8"},
        {"a speed past the slowest as the slowest", {{S::Speed, 150}}, "--speed 99", "Speed=99"},
        {"a flag of 2 is on", {{S::Wrap, 2}}, "--wrap", "Wrap=1"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> words = SettingWords(c.values);
        std::string joined;
        for (const std::string& w : words) joined += (joined.empty() ? "" : " ") + w;
        EXPECT_EQ(joined, c.words) << c.why;
        std::vector<std::string> line = {"--root"};
        line.insert(line.end(), words.begin(), words.end());
        CommandLine got = ParseCommandLine(line, nullptr);
        ASSERT_EQ(got.mode, HostMode::Background) << c.why << ": " << got.error;
        std::string settings;
        for (const SettingOverride& s : got.settings)
            settings += (settings.empty() ? "" : " ") + SettingName(s.setting) + "=" + s.text;
        EXPECT_EQ(settings, c.readBack) << c.why;
    }

    struct Kept {
        const char* line;
        const char* kept;
    } kept[] = {
        {"--root --defaults --speed 50 --wrap --trails --no-clear --galaxies 2 --scale 2", "--root --defaults --scale 2"},
        {"-root -galaxies random -speed 5 --fps -visual default", "-root --fps -visual default"},
        {"--visual --wrap --root", "--visual --wrap --root"},
        {"--root --speed", "--root"},
        {"--root --mine 3 --no-clear", "--root --mine 3"},
    };
    for (const Kept& k : kept) {
        std::string joined;
        for (const std::string& w : WithoutSettingWords(Split(k.line))) joined += (joined.empty() ? "" : " ") + w;
        EXPECT_EQ(joined, k.kept) << k.line;
    }
}

// Whatever a message echoes stays one line of plain text: line breaks, terminal escapes and
// bytes that are not UTF-8 are shown as escapes, and blank or empty text is quoted.
TEST(CommandLine, EchoedTextIsShownEscaped) {
    struct Case {
        // Given as words because Split would swallow the line breaks and blanks. One string is
        // written in two pieces, "a\xc2\x9b" and "b", since a hexadecimal escape takes in every
        // hex digit that follows and would swallow the b.
        std::vector<std::string> args;
        const char* xscreensaverWindow;
        // A doubled backslash in the source is one in the message. A backslash that was typed is
        // itself doubled in the echo, so the typed text a\b cannot be mistaken for an escape that
        // the parser put in.
        const char* error;
    } cases[] = {
        {{"/p", "1\n2"}, nullptr, "not a window id: 1\\n2"},
        {{"config\x1b[31m"}, nullptr, "unknown form: config\\x1b[31m"},
        {{"--root"}, "0x\r1", "XSCREENSAVER_WINDOW is not a window id: 0x\\r1"},
        {{"/s", "a\xc2\x9b" "b"}, nullptr, "unexpected text after /s: a\\xc2\\x9bb"},  // C1 CSI
        {{"/s", "\xe2\x80\xa8x"}, nullptr, "unexpected text after /s: \\xe2\\x80\\xa8x"},  // line separator
        {{"/p", "\xff\xc3"}, nullptr, "not a window id: \\xff\\xc3"},  // not UTF-8
        {{"/p", "\xc3\xa9t\xc3\xa9"}, nullptr, "not a window id: \xc3\xa9t\xc3\xa9"},  // UTF-8 stays
        {{"/p", "a\\b"}, nullptr, "not a window id: a\\\\b"},
        {{"--bogus\x7f"}, nullptr, "unknown option: --bogus\\x7f"},
        {{"/s", "--speed", ""}, nullptr, "--speed must be a whole number from 0 (fastest) to 99 (slowest): \"\""},
        {{"/s", "--speed", " "}, nullptr, "--speed must be a whole number from 0 (fastest) to 99 (slowest): \" \""},
        {{"--render", "a.png", "--seed", "1\n"}, nullptr,
         "--seed must be a whole number from 0 to 4294967295: 1\\n"},
    };
    for (const Case& c : cases) {
        CommandLine got = ParseCommandLine(c.args, c.xscreensaverWindow);
        EXPECT_EQ(got.mode, HostMode::Error) << c.error;
        EXPECT_EQ(got.error, c.error);
        // The bytes are read as unsigned because char may be signed: the first byte of an accented
        // letter, 0xc3, would then be negative and fail the test. Bytes from 0x80 up are allowed,
        // as valid UTF-8 letters are echoed unchanged.
        for (unsigned char b : got.error) EXPECT_TRUE(b >= 0x20 && b != 0x7f) << "a control byte in: " << got.error;
    }
}

TEST(CommandLine, RenderOptions) {
    // With nothing but a path, the values below are the defaults that the other render tests build
    // on: 640 by 480 and 400 ticks.
    CommandLine plain = ParseCommandLine(Split("--render out.png"), nullptr);
    ASSERT_EQ(plain.mode, HostMode::Render) << plain.error;
    EXPECT_EQ(plain.render.path, "out.png");
    EXPECT_EQ(plain.render.width, 640);
    EXPECT_EQ(plain.render.height, 480);
    // Whether a seed was given is held apart from its value, so that any number, 0 included, can
    // be asked for.
    EXPECT_FALSE(plain.render.seedGiven);
    EXPECT_EQ(plain.render.ticks, 400u);

    // The ends of the ranges: no ticks at all, the largest 32-bit seed, and a picture of the
    // greatest width and the least height.
    CommandLine all = ParseCommandLine(Split("--render a.png --ticks 0 --seed 4294967295 --size 16384x1"), nullptr);
    ASSERT_EQ(all.mode, HostMode::Render) << all.error;
    EXPECT_EQ(all.render.width, 16384);
    EXPECT_EQ(all.render.height, 1);
    EXPECT_TRUE(all.render.seedGiven);
    EXPECT_EQ(all.render.seed, 4294967295u);
    EXPECT_EQ(all.render.ticks, 0u);
    EXPECT_EQ(all.render.format, RenderFormat::Png);
}

TEST(CommandLine, GifCapture) {
    // No --from: the render picks its first frame.
    const std::optional<uint32_t> picked;
    struct Case {
        const char* line;
        // Taken from the end of the name in either case, unless --format is given, which decides
        // alone. "gif" without a dot is no extension, so it gives a PNG.
        RenderFormat format;
        // Optional because 0 is a real choice: an empty value leaves the first frame to the
        // render, while 0 asks for tick 0.
        std::optional<uint32_t> from;
        // Without the options these are 1 and 400. The last tick may itself be the first frame, so
        // "--ticks 9 --from 9" is accepted.
        uint32_t every, ticks;
        const char* why;
    } cases[] = {
        {"--render a.gif", RenderFormat::Gif, picked, 1, 400, "the name says GIF; every tick"},
        {"--render a.gif --from 0", RenderFormat::Gif, 0, 1, 400, "--from 0 given: the black tick 0"},
        {"--render a.gif --ticks 0", RenderFormat::Gif, picked, 1, 0, "no tick after 0: still no --from"},
        {"--render A.GIF", RenderFormat::Gif, picked, 1, 400, "in either case"},
        {"--render a.png --format gif", RenderFormat::Gif, picked, 1, 400, "--format wins over the name"},
        {"--render a.gif --format png", RenderFormat::Png, picked, 1, 400, "both ways"},
        {"--render - --format gif --every 3", RenderFormat::Gif, picked, 3, 400, "standard output has no name"},
        {"--render x.gif --from 5 --every 2 --ticks 9", RenderFormat::Gif, 5, 2, 9, "all three"},
        {"--render x.gif --ticks 9 --from 9", RenderFormat::Gif, 9, 1, 9, "one frame: --from at the last tick"},
        {"-every 4294967295 -render x.gif", RenderFormat::Gif, picked, 4294967295u, 400, "one dash, any order"},
        {"--render .gif", RenderFormat::Gif, picked, 1, 400, "a hidden file's name"},
        {"--render gif", RenderFormat::Png, picked, 1, 400, "no extension"},
        {"--render a.png --format GIF", RenderFormat::Gif, picked, 1, 400, "--format in either case"},
        {"--render a.gif --format Png", RenderFormat::Png, picked, 1, 400, "mixed case"},
    };
    for (const Case& c : cases) {
        CommandLine got = ParseCommandLine(Split(c.line), nullptr);
        ASSERT_EQ(got.mode, HostMode::Render) << c.line << ": " << got.error;
        EXPECT_EQ(got.render.format, c.format) << c.why;
        // Two optionals are equal if both are empty or both hold the same value, so a missing
        // --from and "--from 0" cannot pass for each other.
        EXPECT_EQ(got.render.from, c.from) << c.why;
        EXPECT_EQ(got.render.every, c.every) << c.why;
        EXPECT_EQ(got.render.ticks, c.ticks) << c.why;
    }
}

// Each render option is read by its own entry: a value at either bound is taken and lands in
// that option's field alone, one past a bound is refused under the option's own name and bounds
// (whichever dash it was given with), in the order given, before the GIF's options are checked.
TEST(CommandLine, EachRenderOptionKeepsItsBoundsAndField) {
    // Every field a render option may fill, for comparing the whole record at once.
    auto fields = [](const RenderOptions& r) {
        std::ostringstream out;
        out << r.width << "x" << r.height << " seed " << (r.seedGiven ? std::to_string(r.seed) : "-") << " ticks "
            << r.ticks << " from " << (r.from ? std::to_string(*r.from) : "-") << " every " << r.every << " "
            << (r.format == RenderFormat::Gif ? "gif" : "png");
        return out.str();
    };
    struct Case {
        const char* line;
        const char* expected;  // the fields when taken, else the whole message
    } cases[] = {
        {"--render a.png", "640x480 seed - ticks 400 from - every 1 png"},
        {"--render a.png --size 1x16384", "1x16384 seed - ticks 400 from - every 1 png"},
        {"--render a.png --size 16384X1", "16384x1 seed - ticks 400 from - every 1 png"},
        {"--render a.png --size 16385x1", "--size must be WIDTHxHEIGHT, each from 1 to 16384: 16385x1"},
        {"--render a.png --size 1x16385", "--size must be WIDTHxHEIGHT, each from 1 to 16384: 1x16385"},
        {"--render a.png --size 1x0", "--size must be WIDTHxHEIGHT, each from 1 to 16384: 1x0"},
        {"--render a.png --seed 0", "640x480 seed 0 ticks 400 from - every 1 png"},
        {"--render a.png --seed 4294967296", "--seed must be a whole number from 0 to 4294967295: 4294967296"},
        {"--render a.png --ticks 4294967295", "640x480 seed - ticks 4294967295 from - every 1 png"},
        {"--render a.png --ticks 4294967296", "--ticks must be a whole number from 0 to 4294967295: 4294967296"},
        {"-render a.png -ticks 1x", "--ticks must be a whole number from 0 to 4294967295: 1x"},
        {"--render a.gif --from 4294967295 --ticks 4294967295",
         "640x480 seed - ticks 4294967295 from 4294967295 every 1 gif"},
        {"--render a.gif --from 4294967296", "--from must be a whole number from 0 to 4294967295: 4294967296"},
        {"--render a.gif --every 1", "640x480 seed - ticks 400 from - every 1 gif"},
        {"--render a.gif --every 4294967296", "--every must be a whole number from 1 to 4294967295: 4294967296"},
        {"--render a.png --every 2 --format gif", "640x480 seed - ticks 400 from - every 2 gif"},
        {"--render a.png --from 1 --every 0", "--every must be a whole number from 1 to 4294967295: 0"},
        {"--render a.png --seed x --ticks y", "--seed must be a whole number from 0 to 4294967295: x"},
    };
    for (const Case& c : cases) {
        const CommandLine got = ParseCommandLine(Split(c.line), nullptr);
        EXPECT_EQ(got.mode == HostMode::Render ? fields(got.render) : got.error, c.expected) << c.line;
    }
}

TEST(CommandLine, WrongLinesNameWhatWasWrong) {
    struct Case {
        const char* line;
        const char* xscreensaverWindow;
        const char* named;  // the part of the message that says what was wrong
    } cases[] = {
        {"/x", nullptr, "/x"},
        {"/", nullptr, "no mode letter"},
        {"/s now", nullptr, "now"},
        {"/p", nullptr, "needs a window id"},
        {"/p 0", nullptr, "0"},
        {"/p 12ab", nullptr, "12ab"},
        {"/p 4294967296", nullptr, "4294967296"},
        {"/p 0x", nullptr, "0x"},
        {"-window-id", nullptr, "-window-id"},
        {"-window-id -5", nullptr, "-5"},
        {"-root", "window", "XSCREENSAVER_WINDOW"},
        {"-root -foo", nullptr, "-foo"},
        {"--frobnicate", nullptr, "--frobnicate"},
        {"--help me", nullptr, "--help"},
        {"--render", nullptr, "--render"},
        {"--render a.png --size 0x5", nullptr, "0x5"},
        {"--render a.png --size 640", nullptr, "640"},
        {"--render a.png --seed -1", nullptr, "-1"},
        {"--render a.png --ticks -3", nullptr, "-3"},
        {"--render a.png --ticks", nullptr, "--ticks"},
        {"--render a.png --fps 9", nullptr, "unknown form: 9"},
        // The capture's options: a GIF only, --from at most --ticks, --every at least 1.
        {"--render a.png --every 2", nullptr, "--every is for a GIF: a FILE.gif, or --format gif"},
        {"--render - --from 1", nullptr, "--from is for a GIF"},
        {"--render a.gif --format jpeg", nullptr, "--format must be png or gif: jpeg"},
        {"--render a.gif --every 0", nullptr, "--every must be a whole number from 1 to 4294967295: 0"},
        {"--render a.gif --from -1", nullptr, ": -1"},
        {"--render a.gif --from 401", nullptr, "--from 401 is past the last tick, --ticks 400"},
        {"--render a.gif --ticks 5 --from 6", nullptr, "--from 6 is past the last tick, --ticks 5"},
        {"/s --every 2", nullptr, "--every is an option of --render"},
        // A word that is no form is named whole, not cut after its first letter.
        {"config", nullptr, "unknown form: config"},
        {"settings", nullptr, "unknown form: settings"},
        {"/sx", nullptr, "unknown form: /sx"},
        {"-root 12", nullptr, "unknown form: 12"},
        // One mode per line.
        {"/s --root", nullptr, "/s and --root are two modes"},
        {"--window-id 5 /p 6", nullptr, "/p and --window-id are two modes"},
        {"--render a.png -root", nullptr, "-root and --render are two modes"},
        {"/s --size 9x9", nullptr, "--size is an option of --render"},
        {"--help --fps", nullptr, "--help takes no arguments"},
        {"--xscreensaver-add --root", nullptr, "--xscreensaver-add takes no arguments"},
        {"/s -xscreensaver-remove", nullptr, "-xscreensaver-remove takes no arguments"},
        {"--xscreensaver-add --xscreensaver-remove", nullptr, "takes no arguments"},
        // The idle watch: its seconds alone, 1 to a day.
        {"--idle 0", nullptr, "--idle must be a whole number of seconds from 1 to 86400: 0"},
        {"--idle 86401", nullptr, "from 1 to 86400: 86401"},
        {"--idle x", nullptr, "--idle must be a whole number of seconds"},
        {"--idle /s", nullptr, "--idle must be a whole number of seconds"},
        {"/s --idle", nullptr, "--idle takes nothing but its SECONDS"},
        {"--idle 5 --root", nullptr, "--idle takes nothing but its SECONDS"},
        {"--visual", nullptr, "--visual needs a value"},
        {"--root --window-id", nullptr, "--window-id needs a window id"},
        // One scene over all monitors is a choice of the modes that cover the whole screen.
        {"/p 12 --span", nullptr, "--span is for /s and --root"},
        {"--root --span", "0x400007", "--span is for /s and --root"},
        {"-span", nullptr, "-span is for /s and --root"},
        {"--render a.png --span", nullptr, "--span is for"},
        // The display system: one of three, for the modes on a screen.
        {"/s --display-system", nullptr, "--display-system needs a value"},
        {"/s --display-system xcb", nullptr, "--display-system must be x11, wayland or qt: xcb"},
        {"--root -display-system x11 --display-system gtk", nullptr, "--display-system must be x11, wayland or qt: gtk"},
        {"/c --display-system x11", nullptr, "--display-system is for the saver on a screen"},
        {"--render a.png --display-system wayland", nullptr, "--display-system is for the saver on a screen"},
        // Settings: a bad or missing value, or a mode that does not draw.
        {"/s --speed", nullptr, "--speed needs a value"},
        {"/s --speed 100", nullptr, "from 0 (fastest) to 99 (slowest): 100"},
        {"/s --speed -1", nullptr, ": -1"},
        {"/s -speed 5x", nullptr, "-speed must be a whole number"},
        {"--root --galaxies 0", nullptr, "random or a whole number from 1 to 8: 0"},
        {"--root --galaxies 9", nullptr, ": 9"},
        {"--root --galaxies many", nullptr, ": many"},
        {"--speed 5", nullptr, "--speed is for the saver and --render, not for the settings dialog"},
        {"/c --wrap", nullptr, "--wrap is for the saver and --render, not for the settings dialog"},
        {"/a --no-trails", nullptr, "not for /a"},
        {"--defaults", nullptr, "--defaults is for the saver and --render, not for the settings dialog"},
        {"/a -defaults", nullptr, "-defaults is for the saver and --render, not for /a"},
        // The autostart entry: a whole number of seconds as --idle takes it, or off, alone.
        {"--autostart", nullptr, "--autostart needs a value"},
        {"--autostart 0", nullptr, "--autostart must be off or a whole number of seconds from 1 to 86400: 0"},
        {"--autostart x", nullptr, "seconds from 1 to 86400: x"},
        {"--autostart 86401", nullptr, ": 86401"},
        {"--autostart -5", nullptr, ": -5"},
        {"-autostart 1.5", nullptr, "-autostart must be off or"},
        {"--autostart 600 /s", nullptr, "--autostart takes nothing but SECONDS or off"},
        {"/s --autostart 600", nullptr, "--autostart takes nothing but SECONDS or off"},
        {"--autostart off --speed 3", nullptr, "--autostart takes nothing but SECONDS or off"},
        {"--autostart 5 --autostart off", nullptr, "takes nothing but"},
        {"--help --autostart 5", nullptr, "--help takes no arguments"},
    };
    for (const Case& c : cases) {
        CommandLine got = ParseCommandLine(Split(c.line), c.xscreensaverWindow);
        EXPECT_EQ(got.mode, HostMode::Error) << "'" << c.line << "' was accepted";
        EXPECT_NE(got.error.find(c.named), std::string::npos) << "'" << c.line << "' gave: " << got.error;
        EXPECT_EQ(got.error.find('\n'), std::string::npos) << "one line for '" << c.line << "'";
    }
}

// --autostart's seconds, bounds included, and off in either case; blanks around them count for
// nothing, as around every number of the line.
TEST(CommandLine, AutostartTakesSecondsOrOff) {
    const struct {
        std::vector<std::string> args;
        uint32_t seconds;  // 0: off
    } cases[] = {
        {{"--autostart", "600"}, 600},
        {{"-autostart", "1"}, 1},
        {{"--autostart", "86400"}, MaxIdleSeconds},
        {{"--autostart", " 30 "}, 30},
        {{"--autostart", "off"}, 0},
        {{"--autostart", "OFF"}, 0},
    };
    for (const auto& c : cases) {
        const CommandLine got = ParseCommandLine(c.args, nullptr);
        EXPECT_EQ(Name(got.mode), Name(HostMode::Autostart)) << c.args[1] << ": " << got.error;
        EXPECT_EQ(got.autostartSeconds, c.seconds) << c.args[1];
    }
}

// Every option that the usage or --help names is one the parser takes, with one dash or two.
TEST(CommandLine, EveryOptionShownIsTaken) {
    // Both texts are searched together, so an option added to either is checked without a change
    // to this test.
    const std::string shown = UsageText() + HelpText("0");
    std::vector<std::string> words;
    // Finds each "--" and collects the word that starts there. Searching goes on two characters
    // past "at", which the loop body first moves to suit.
    for (size_t at = shown.find("--"); at != std::string::npos; at = shown.find("--", at + 2)) {
        // Starts behind the two dashes and runs on over letters, digits and single dashes, so
        // "--no-fps" is taken whole and a bracket, comma or blank ends it.
        size_t end = at + 2;
        while (end < shown.size() && (std::isalnum(static_cast<unsigned char>(shown[end])) || shown[end] == '-')) ++end;
        words.push_back(shown.substr(at, end - at));
        // The loop adds 2 again, so the next search begins right at the end of this word. For
        // "--no-fps" at position 10, end is 18, "at" becomes 16 and the search resumes at 18.
        at = end - 2;
    }
    // Without this floor the test would pass on an empty list, for instance if the search above
    // stopped finding options.
    ASSERT_GT(words.size(), 20u) << shown;
    for (const std::string& word : words)
        for (const std::string& spelt : {word, word.substr(1)}) {
            // Each word is parsed alone, with no value and no mode, so many are refused for other
            // reasons, such as a missing value. Only a message with "unknown" in it means that the
            // parser does not take the option. Dropping the first character gives the form with
            // one dash.
            const CommandLine got = ParseCommandLine({spelt}, nullptr);
            EXPECT_EQ(got.error.find("unknown"), std::string::npos) << spelt << ": " << got.error;
        }
}

// What was typed is echoed up to about 100 characters, then only its length is given, so one
// wrong word cannot make a message of a megabyte.
TEST(CommandLine, LongTextIsEchoedShort) {
    const std::string digits(130000, '7');
    // Each of these bytes is echoed as the four characters \x01, so the echo grows to four times
    // the input. The limit has to apply to the escaped text, while the length reported is that of
    // the input, 5000.
    const std::string controls(5000, '\x01');
    std::string accents;
    // Each accented letter is two bytes, so this is 80 letters in 160 bytes. It is still cut,
    // which shows that the limit goes by bytes, and the cut must fall between letters.
    for (int i = 0; i < 80; ++i) accents += "\xc3\xa9";
    struct Case {
        std::vector<std::string> args;
        const char* xscreensaverWindow;
        std::string begins;  // the message up to the echo, and the echo's first characters
        // The message up to its very end. For the --size row that includes a closing quote after
        // the byte count, because text that starts with a blank is shown in quotes.
        std::string ends;
    } cases[] = {
        {{"/s", "--speed", digits}, nullptr, "--speed must be a whole number from 0 (fastest) to 99 (slowest): 7777",
         "7... (130000 bytes in all)"},
        {{"/s", "x" + digits}, nullptr, "unexpected text after /s: x777", "7... (130001 bytes in all)"},
        {{"--window-id", digits}, nullptr, "not a window id: 777", "(130000 bytes in all)"},
        {{"--" + digits}, nullptr, "unknown option: --777", "(130002 bytes in all)"},
        {{"--root"}, digits.c_str(), "XSCREENSAVER_WINDOW is not a window id: 777", "(130000 bytes in all)"},
        {{"/p", controls}, nullptr, "not a window id: \\x01\\x01", "\\x01... (5000 bytes in all)"},
        {{"/s", accents}, nullptr, "unexpected text after /s: \xc3\xa9", "\xc3\xa9... (160 bytes in all)"},
        {{"--render", "a.png", "--size", " " + digits}, nullptr, "--size must be WIDTHxHEIGHT, each from 1 to 16384: \" 777",
         "(130001 bytes in all)\""},
    };
    for (const Case& c : cases) {
        const CommandLine got = ParseCommandLine(c.args, c.xscreensaverWindow);
        ASSERT_EQ(got.mode, HostMode::Error) << c.begins;
        // rfind with position 0 can match only at the start, so this tests for a prefix. The
        // messages printed on failure are cut to 300 characters, in case the shortening itself has
        // failed.
        EXPECT_EQ(got.error.rfind(c.begins, 0), 0u) << got.error.substr(0, 300);
        // Must come before the subtraction below: the sizes are unsigned, and a message shorter
        // than the expected end would wrap round to a huge position and make substr throw.
        ASSERT_GE(got.error.size(), c.ends.size()) << got.error;
        EXPECT_EQ(got.error.substr(got.error.size() - c.ends.size()), c.ends) << got.error.substr(0, 300);
        // The echo itself: about 100 characters, never more than one escape or sequence over.
        const size_t echo = got.error.find(": ") + 2;
        const size_t dots = got.error.rfind("... (");
        // A cut at 100 bytes falls evenly for the escapes, 25 of four, and for the letters, 50 of
        // two. If the mark of a cut is missing, dots is npos and this upper bound fails.
        EXPECT_LE(dots - echo, 104u) << got.error.substr(0, 300);
        EXPECT_GE(dots - echo, 97u) << got.error.substr(0, 300);
    }
    // Up to the limit, text is echoed whole.
    const std::string hundred(100, '5');
    // Exactly 100 characters is still within the limit: the message ends with the number itself,
    // with no dots and no byte count.
    EXPECT_EQ(ParseCommandLine({"/s", "--speed", hundred}, nullptr).error,
              "--speed must be a whole number from 0 (fastest) to 99 (slowest): " + hundred);
}

// A fault of $XSCREENSAVER_WINDOW is not one of the command line, which is shown after a fault
// of its own.
TEST(CommandLine, OnlyFaultsOfTheLineAskForTheUsage) {
    struct Case {
        const char* line;
        const char* xscreensaverWindow;
        // True if the words themselves are wrong, false if only the variable is. With both at
        // fault, as in "--root /s" with "window", the line counts, so the usage is still called
        // for.
        bool lineAtFault;
    } cases[] = {
        {"--root", "window", false},
        {"-root", "0", false},
        {"--root --galaxies 9", "0x400007", true},
        {"--root /s", "window", true},
        {"/p 0", nullptr, true},
        {"--frobnicate", nullptr, true},
    };
    for (const Case& c : cases) {
        const CommandLine got = ParseCommandLine(Split(c.line), c.xscreensaverWindow);
        // lineAtFault is of interest only for an Error, so a line that was accepted must stop the
        // test here.
        ASSERT_EQ(got.mode, HostMode::Error) << c.line;
        EXPECT_EQ(got.lineAtFault, c.lineAtFault) << c.line << ": " << got.error;
    }
}

// Given twice, an option's last value counts; --render is no exception.
TEST(CommandLine, TheLastOfTwoCounts) {
    // A second --render replaces the path only: a --size given before it stays. The format follows
    // the final name, so a.gif followed by b.png gives a PNG, unless --format was given.
    struct Case {
        const char* line;
        const char* path;
        int width;
        RenderFormat format;
    } cases[] = {
        {"--render a.png --render b.png", "b.png", 640, RenderFormat::Png},
        {"--render a.png --size 9x9 -render b.gif", "b.gif", 9, RenderFormat::Gif},
        {"--render a.gif --size 9x9 --size 7x7 --render b.png", "b.png", 7, RenderFormat::Png},
        {"--render a.png --format gif --format png", "a.png", 640, RenderFormat::Png},
    };
    for (const Case& c : cases) {
        const CommandLine got = ParseCommandLine(Split(c.line), nullptr);
        ASSERT_EQ(got.mode, HostMode::Render) << c.line << ": " << got.error;
        EXPECT_EQ(got.render.path, c.path) << c.line;
        EXPECT_EQ(got.render.width, c.width) << c.line;
        EXPECT_EQ(got.render.format, c.format) << c.line;
    }
    // A word that starts with a dash is not taken as a path, and the earlier a.png does not stand
    // in for it. A dash alone is different: it names standard output.
    EXPECT_EQ(ParseCommandLine(Split("--render a.png --render -x"), nullptr).error,
              "--render needs the path of the PNG or GIF file to write");
}

// A message about the window names it as it was given, decimal or hexadecimal, however long.
TEST(CommandLine, TheWindowIdIsKeptAsGiven) {
    // With a 9 behind them these zeros make a number of 5001 digits whose value is just 9, so an
    // id must be judged by its value and not by its length.
    const std::string zeros(5000, '0');
    struct Case {
        std::vector<std::string> args;
        const char* xscreensaverWindow;
        uint64_t windowId;
        // The id without the blanks around it but otherwise as typed, prefix and letter case
        // included. A long one is shortened as in messages, to its first 100 characters and the
        // byte count. An id on the line also replaces the variable's text, so "007" wins over
        // "12".
        std::string text;
    } cases[] = {
        {{"/p", "12345"}, nullptr, 12345, "12345"},
        {{"/l:0x2A"}, nullptr, 42, "0x2A"},
        {{"--window-id", " 0X2a\t"}, nullptr, 42, "0X2a"},
        {{"--root"}, " 4194311 ", 4194311, "4194311"},
        {{"--root", "--window-id", "007"}, "12", 7, "007"},
        {{"/p", zeros + "9"}, nullptr, 9, zeros.substr(0, 100) + "... (5001 bytes in all)"},
    };
    for (const Case& c : cases) {
        const CommandLine got = ParseCommandLine(c.args, c.xscreensaverWindow);
        ASSERT_EQ(got.mode, HostMode::Preview) << c.text << ": " << got.error;
        EXPECT_EQ(got.windowId, c.windowId) << c.text;
        // Checked apart from the number, since 42 could have been typed as "0x2A" or "0X2a" and
        // the number alone cannot give that back.
        EXPECT_EQ(got.windowText, c.text);
    }
}
