#include "platform/host/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> args;
    std::istringstream in(line);
    for (std::string word; in >> word;) args.push_back(word);
    return args;
}

const char* Name(HostMode m) {
    switch (m) {
        case HostMode::FullScreen: return "FullScreen";
        case HostMode::Preview: return "Preview";
        case HostMode::Config: return "Config";
        case HostMode::Password: return "Password";
        case HostMode::Render: return "Render";
        case HostMode::Help: return "Help";
        case HostMode::Version: return "Version";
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
        {"-root", nullptr, HostMode::FullScreen, 0, false},
        {"-root", "", HostMode::FullScreen, 0, false},
        {"-root", "0x400007", HostMode::Preview, 0x400007, false},
        {"-window-id 4194311", nullptr, HostMode::Preview, 4194311, false},
        {"-window-id 0XFFFFFFFF", nullptr, HostMode::Preview, 0xFFFFFFFF, false},
        {"--help", nullptr, HostMode::Help, 0, false},
        {"--version", nullptr, HostMode::Version, 0, false},
    };
    for (const Case& c : cases) {
        CommandLine got = ParseCommandLine(Split(c.line), c.xscreensaverWindow);
        EXPECT_EQ(Name(got.mode), Name(c.mode)) << "'" << c.line << "': " << got.error;
        EXPECT_EQ(got.windowId, c.windowId) << "'" << c.line << "'";
        EXPECT_EQ(got.configOwned, c.owned) << "'" << c.line << "'";
    }
}

TEST(CommandLine, RenderOptions) {
    CommandLine plain = ParseCommandLine(Split("--render out.png"), nullptr);
    ASSERT_EQ(plain.mode, HostMode::Render) << plain.error;
    EXPECT_EQ(plain.render.path, "out.png");
    EXPECT_EQ(plain.render.width, 640);
    EXPECT_EQ(plain.render.height, 480);
    EXPECT_FALSE(plain.render.seedGiven);
    EXPECT_EQ(plain.render.ticks, 400u);

    CommandLine all = ParseCommandLine(Split("--render a.png --ticks 0 --seed 4294967295 --size 16384x1"), nullptr);
    ASSERT_EQ(all.mode, HostMode::Render) << all.error;
    EXPECT_EQ(all.render.width, 16384);
    EXPECT_EQ(all.render.height, 1);
    EXPECT_TRUE(all.render.seedGiven);
    EXPECT_EQ(all.render.seed, 4294967295u);
    EXPECT_EQ(all.render.ticks, 0u);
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
        {"--render a.png --fps 9", nullptr, "--fps"},
    };
    for (const Case& c : cases) {
        CommandLine got = ParseCommandLine(Split(c.line), c.xscreensaverWindow);
        EXPECT_EQ(got.mode, HostMode::Error) << "'" << c.line << "' was accepted";
        EXPECT_NE(got.error.find(c.named), std::string::npos) << "'" << c.line << "' gave: " << got.error;
        EXPECT_EQ(got.error.find('\n'), std::string::npos) << "one line for '" << c.line << "'";
    }
}
