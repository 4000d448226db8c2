// The saver program without the toolkit program beside it (the test binary's folder has none):
// what needs Qt is one line and status 2, and a message box's text reaches stderr instead.
#include "platform/host/toolkit.h"
#include "platform/win.h"

#include <gtest/gtest.h>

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

}  // namespace
