// The saver program without the toolkit program beside it (the test binary's folder has none):
// what needs Qt is one line and status 2, and a message box's text reaches stderr instead; the
// saver program's stand-ins (platform/handover/) each name what asked for the toolkit program.
#include "platform/host/toolkit_calls.h"
#include "platform/win.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(Toolkit, WithoutTheToolkitProgramEachNeedIsOneLine) {
    ASSERT_EQ(ToolkitProgram(), "") << "this test needs a folder without cosmoria-qt";
    char name[] = "cosmoria", option[] = "/c";
    char* argv[] = {name, option, nullptr};
    KeepProgramArguments(2, argv);
    testing::internal::CaptureStderr();
    EXPECT_EQ(HandOverToToolkit("the settings dialog"), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "cosmoria: the settings dialog needs cosmoria-qt, which is not installed beside this program\n");

    testing::internal::CaptureStderr();
    EXPECT_EQ(ShowMessageBoxByToolkit("No memory for pallette", "", nullptr), IDOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cosmoria: No memory for pallette\n");
}

TEST(Toolkit, EachStandInOfTheSaverProgramNamesItsNeed) {
    ASSERT_EQ(ToolkitProgram(), "") << "this test needs a folder without cosmoria-qt";
    char name[] = "cosmoria", option[] = "/c";
    char* argv[] = {name, option, nullptr};
    KeepProgramArguments(2, argv);
    struct Case {
        int (*run)();
        const char* need;  // what the line names before "needs cosmoria-qt"
    };
    const Case cases[] = {
        {[] { return ToolkitConfig(false, {}); }, "the settings dialog"},
        {[] { return ToolkitConfig(true, {}); }, "the settings dialog"},
        {[] { return RenderInToolkitProgram(RenderOptions{}); }, "--render"},
        {[] { return ToolkitFullScreen(); }, "--display-system qt"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.run(), 2) << c.need;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("cosmoria: ") + c.need + " needs cosmoria-qt, which is not installed beside this program\n");
    }
    // The toolkit program's own command line is not the saver program's: it runs no box itself.
    char box[] = "--message-box", caption[] = "Cosmoria", text[] = "text";
    char* boxArgv[] = {name, box, caption, text, nullptr};
    int status = -1;
    EXPECT_FALSE(RunToolkitCommand(4, boxArgv, status));
    EXPECT_EQ(status, -1);
}

}  // namespace
