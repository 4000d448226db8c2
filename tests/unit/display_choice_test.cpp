// Which display system the saver program's modes pick for which environment and which
// --display-system: the table's order (platform/modes/display_systems.cpp), every case with no X
// server and no compositor, so that the X display named never answers and the Wayland "socket"
// is one the test binds. QT_QPA_PLATFORM, the toolkit's own, never changes the choice.
#include "platform/modes/display_systems.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

// An X display no server of this machine is expected to hold: connecting fails at once.
constexpr const char* NoServer = ":64999";
// The Wayland output checks that its socket is one; its stand-in in a build without it cannot.
#ifdef COSMORIA_HAVE_WAYLAND
constexpr bool SocketChecked = true;
#else
constexpr bool SocketChecked = false;
#endif

struct Case {
    const char* why;
    display::Asked::Mode mode;
    const char* display;         // $DISPLAY; null: unset
    const char* waylandDisplay;  // $WAYLAND_DISPLAY; null: unset
    const char* qtPlatform;      // $QT_QPA_PLATFORM; null: unset
    const char* pick;            // --display-system; null: the session's own
    bool socketZero;             // a socket wayland-0 in the runtime folder
    const char* system;          // the system chosen (compared by prefix: "wayland" also names its stand-in)
    bool claimed;                // by its claim, before X11 was asked
    const char* line;            // else the line said
};

using M = display::Asked::Mode;
constexpr M Full = M::FullScreen, Root = M::Background, Window = M::Preview;

const Case Cases[] = {
    {"nothing at all", Full, nullptr, nullptr, nullptr, nullptr, false, nullptr, false,
     "no display: DISPLAY is not set, and no Wayland display"},
    {"a Wayland session claims the screen first", Full, NoServer, "sock", nullptr, nullptr, false, "wayland", true,
     nullptr},
    {"the background too", Root, nullptr, "sock", nullptr, nullptr, false, "wayland", true, nullptr},
    // The toolkit's variable is set for other Qt programs: it never steers the saver.
    {"Qt pinned to xcb in a Wayland session without DISPLAY: still Wayland", Full, nullptr, "sock", "xcb", nullptr,
     false, "wayland", true, nullptr},
    {"Qt pinned to xcb beside an X display: Wayland first all the same", Root, NoServer, "sock", "xcb", nullptr, false,
     "wayland", true, nullptr},
    {"Qt pinned to xcb, the X display down, wayland-0 there: Wayland after X11", Full, NoServer, nullptr, "xcb",
     nullptr, true, "wayland", false, nullptr},
    {"Qt pinned to Wayland does not skip X11", Full, NoServer, nullptr, "wayland", nullptr, false, nullptr, false,
     "no display: cannot open the X display :64999, and no Wayland display"},
    {"a platform picked for Qt is no display system of the saver", Full, nullptr, "sock", "offscreen", nullptr, false,
     "wayland", true, nullptr},
    {"nor for the preview", Window, NoServer, nullptr, "vnc", nullptr, false, nullptr, false,
     "the preview needs an X11 display: cannot open the X display :64999"},
    {"the X display down, wayland-0 there: Wayland after X11", Full, NoServer, nullptr, nullptr, nullptr, true,
     "wayland", false, nullptr},
    {"$WAYLAND_DISPLAY names a file, not a socket: the fallback after X11 takes it", Full, nullptr, "plain", nullptr,
     nullptr, false, "wayland", !SocketChecked, nullptr},
    {"$WAYLAND_DISPLAY names nothing", Root, NoServer, "absent", nullptr, nullptr, false, nullptr, false,
     "no display: cannot open the X display :64999, and no Wayland display"},
    {"the preview never goes to Wayland", Window, nullptr, "sock", nullptr, nullptr, true, nullptr, false,
     "the preview needs an X11 display: DISPLAY is not set"},
    {"the preview with the X display down", Window, NoServer, nullptr, nullptr, nullptr, false, nullptr, false,
     "the preview needs an X11 display: cannot open the X display :64999"},
    // $DISPLAY is echoed as the command line's words are: no escape sequence reaches the terminal.
    {"an escape sequence in DISPLAY", Full, "\x1b]0;owned\x07:64999", nullptr, nullptr, nullptr, false, nullptr, false,
     "no display: cannot open the X display \\x1b]0;owned\\x07:64999, and no Wayland display"},
    {"a new line in DISPLAY", Window, ":64999\n.0", nullptr, nullptr, nullptr, false, nullptr, false,
     "the preview needs an X11 display: cannot open the X display :64999\\n.0"},
    {"the preview with Qt pinned to Wayland", Window, NoServer, "sock", "wayland", nullptr, true, nullptr, false,
     "the preview needs an X11 display: cannot open the X display :64999"},
    // --display-system: that system alone, its reason the line.
    {"x11 picked in a Wayland session: X11 alone", Full, NoServer, "sock", nullptr, "x11", true, nullptr, false,
     "no display: --display-system x11: cannot open the X display :64999"},
    {"x11 picked without DISPLAY", Root, nullptr, "sock", nullptr, "x11", true, nullptr, false,
     "no display: --display-system x11: DISPLAY is not set"},
    {"wayland picked: its socket without a claim", Full, NoServer, nullptr, nullptr, "wayland", true, "wayland", false,
     nullptr},
    {"wayland picked, no socket", Root, NoServer, "absent", nullptr, "wayland", false, nullptr, false,
     "no display: --display-system wayland: no Wayland display"},
    {"wayland picked for the preview", Window, NoServer, "sock", nullptr, "wayland", true, nullptr, false,
     "the preview needs an X11 display, not --display-system wayland"},
    {"x11 picked for the preview: its own line", Window, NoServer, "sock", nullptr, "x11", true, nullptr, false,
     "the preview needs an X11 display: cannot open the X display :64999"},
    {"qt picked: Qt's window, whatever the session", Full, NoServer, "sock", nullptr, "qt", true, "qt", false, nullptr},
    {"qt picked for the preview: its own line comes from its run", Window, NoServer, nullptr, "offscreen", "qt",
     false, "qt", false, nullptr},
};

class DisplayChoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : Names) {
            const char* v = std::getenv(name);
            saved_.emplace_back(v != nullptr ? std::optional<std::string>(v) : std::nullopt);
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "cosmoria-choice-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << "cannot make a temporary folder";
        root_ = pattern;
        std::ofstream(root_ + "/plain") << "not a socket\n";
    }

    void TearDown() override {
        for (size_t i = 0; i < std::size(Names); ++i) Set(Names[i], saved_[i] ? saved_[i]->c_str() : nullptr);
        for (int fd : sockets_) ::close(fd);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    static void Set(const char* name, const char* value) {
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }

    // A listening socket at the runtime folder's name, as a compositor's.
    void Bind(const std::string& name) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockets_.push_back(fd);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = root_ + "/" + name;
        ASSERT_LT(path.size(), sizeof address.sun_path);
        path.copy(address.sun_path, path.size());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
        ASSERT_EQ(::listen(fd, 1), 0);
    }

    static constexpr const char* Names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"};
    std::vector<std::optional<std::string>> saved_;
    std::vector<int> sockets_;
    std::string root_;
};

TEST_F(DisplayChoiceTest, EachEnvironmentGoesToItsSystem) {
    Bind("sock");
    Bind("wayland-0");
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.why);
        // wayland-0 is there only where the case asks for it.
        const std::string zero = root_ + "/wayland-0", hidden = root_ + "/hidden-0";
        if (!c.socketZero) std::filesystem::rename(zero, hidden);
        Set("XDG_RUNTIME_DIR", root_.c_str());
        Set("DISPLAY", c.display);
        Set("WAYLAND_DISPLAY", c.waylandDisplay);
        Set("QT_QPA_PLATFORM", c.qtPlatform);
        display::Asked asked;
        asked.mode = c.mode;
        if (c.pick != nullptr) asked.pick = c.pick;
        if (c.mode == display::Asked::Preview) asked.windowId = 0x200001;
        const DisplayChoice choice = ChooseDisplaySystem(asked);
        if (c.system != nullptr) {
            ASSERT_NE(choice.system, nullptr) << "none chosen: " << choice.line;
            EXPECT_EQ(std::string(choice.system).rfind(c.system, 0), 0u) << "chosen: " << choice.system;
            EXPECT_EQ(choice.claimed, c.claimed);
            EXPECT_NE(choice.session, nullptr);
        } else {
            EXPECT_EQ(choice.system, nullptr) << "chosen: " << choice.system;
            EXPECT_EQ(choice.session, nullptr);
            EXPECT_EQ(choice.line, c.line);
        }
        // Where no X display answered, QT_QPA_PLATFORM is left as it was.
        const char* qt = std::getenv("QT_QPA_PLATFORM");
        EXPECT_EQ(qt != nullptr ? std::string(qt) : std::string("(unset)"),
                  c.qtPlatform != nullptr ? std::string(c.qtPlatform) : std::string("(unset)"));
        if (!c.socketZero) std::filesystem::rename(hidden, zero);
    }
}

}  // namespace
