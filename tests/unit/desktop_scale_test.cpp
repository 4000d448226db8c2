// The scale an X11 desktop asks for, read from the root's resources as xrdb leaves them.
#include "platform/display/desktop_scale.h"

#include <gtest/gtest.h>

TEST(DesktopScale, XftDpiIsReadFromTheResources) {
    // A dpi of 0 means that the resources give no usable value; ScaleOfDpi turns that 0 into a
    // scale of 1.
    struct Case {
        const char* why;
        const char* resources;
        double dpi;
    } cases[] = {
        {"200 % as desktops set it", "Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 192},
        {"the last line wins, as in xrdb", "Xft.dpi:\t96\nXft.dpi:\t144\n", 144},
        {"a fraction", "Xft.dpi: 120.5\n", 120.5},
        {"no final line break", "Xft.dpi:\t288", 288},
        {"blanks and a carriage return around the value", "Xft.dpi:  192 \r\n", 192},
        {"another resource's dpi is not the desktop's", "Xterm*dpi:\t192\n*.dpi:\t192\n", 0},
        {"no value", "Xft.dpi:\n", 0},
        {"not a number", "Xft.dpi:\tlarge\n", 0},
        {"a number and more", "Xft.dpi:\t192dpi\n", 0},
        {"zero or below", "Xft.dpi:\t0\nXft.dpi:\t-96\n", 0},
        {"nothing at all", "", 0},
    };
    // Exact comparison of doubles is sound here, since 120.5 and the whole numbers in the table
    // have exact binary forms.
    for (const Case& c : cases) EXPECT_EQ(display::XftDpi(c.resources), c.dpi) << c.why;
}

TEST(DesktopScale, AStarIsRoundDpiOver96PixelsAcross) {
    // The scale is dpi / 96 rounded to the nearest whole number, a half going up, then held
    // between 1 and the limit passed in. So 120 / 96 = 1.25 gives 1, 144 / 96 = 1.5 gives 2, and
    // 40 / 96 rounds to 0 but is raised to 1.
    struct Case {
        double dpi;
        int scale;
        const char* why;
    } cases[] = {
        {0, 1, "no dpi: one pixel"},
        {96, 1, "100 %"},
        {120, 1, "125 % rounds down"},
        {144, 2, "150 % rounds up"},
        {192, 2, "200 %"},
        {288, 3, "300 %"},
        {40, 1, "below 100 %: never less than one pixel"},
        {9600, 4, "beyond the largest scale: the largest"},
    };
    // The 4 is the caller's largest scale; it cuts the 100 that 9600 dpi would give.
    for (const Case& c : cases) EXPECT_EQ(display::ScaleOfDpi(c.dpi, 4), c.scale) << c.why;
}
