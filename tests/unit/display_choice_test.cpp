// Which display system the saver program's modes pick for which environment: the table's order
// (platform/modes/display_systems.cpp), every case with no X server and no compositor, so
// that the X display named never answers and the Wayland "socket" is one the test binds.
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
    bool socketZero;             // a socket wayland-0 in the runtime folder
    const char* system;          // the system chosen (compared by prefix: "wayland" also names its stand-in)
    bool claimed;                // by its claim, before X11 was asked
    const char* line;            // else the line said
};

const Case Cases[] = {
    {"nothing at all", display::Asked::FullScreen, nullptr, nullptr, nullptr, false, nullptr, false,
     "no display: DISPLAY is not set, and no Wayland display"},
    {"a Wayland session claims the screen first", display::Asked::FullScreen, NoServer, "sock", nullptr, false,
     "wayland", true, nullptr},
    {"the background too", display::Asked::Background, nullptr, "sock", nullptr, false, "wayland", true, nullptr},
    {"Qt pinned to Wayland keeps the session Wayland's", display::Asked::FullScreen, nullptr, "sock", "wayland-egl",
     false, "wayland", true, nullptr},
    {"Qt pinned to xcb: no Wayland at all", display::Asked::FullScreen, nullptr, "sock", "xcb", true, nullptr, false,
     "no display: DISPLAY is not set"},
    {"Qt pinned to xcb, the X display down: X11's reason alone", display::Asked::FullScreen, NoServer, nullptr, "xcb",
     true, nullptr, false, "no display: cannot open the X display :64999"},
    {"a platform by hand wins over a Wayland session", display::Asked::FullScreen, nullptr, "sock", "offscreen",
     false, "chosen by hand", false, nullptr},
    {"a platform by hand for the preview: its own line comes from its run", display::Asked::Preview, NoServer,
     nullptr, "vnc", false, "chosen by hand", false, nullptr},
    {"the X display down, wayland-0 there: Wayland after X11", display::Asked::FullScreen, NoServer, nullptr, nullptr,
     true, "wayland", false, nullptr},
    {"$WAYLAND_DISPLAY names a file, not a socket: the fallback after X11 takes it", display::Asked::FullScreen,
     nullptr, "plain", nullptr, false, "wayland", !SocketChecked, nullptr},
    {"$WAYLAND_DISPLAY names nothing", display::Asked::Background, NoServer, "absent", nullptr, false, nullptr, false,
     "no display: cannot open the X display :64999, and no Wayland display"},
    {"Qt pinned to Wayland skips X11", display::Asked::FullScreen, NoServer, nullptr, "wayland", false, nullptr, false,
     "no display: QT_QPA_PLATFORM asks for Wayland, and no Wayland display"},
    {"the preview never goes to Wayland", display::Asked::Preview, nullptr, "sock", nullptr, true, nullptr, false,
     "the preview needs an X11 display: DISPLAY is not set"},
    {"the preview with the X display down", display::Asked::Preview, NoServer, nullptr, nullptr, false, nullptr, false,
     "the preview needs an X11 display: cannot open the X display :64999"},
    {"the preview with Qt pinned to Wayland", display::Asked::Preview, NoServer, "sock", "wayland", true, nullptr, false,
     "the preview needs an X11 display: QT_QPA_PLATFORM asks for Wayland"},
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
