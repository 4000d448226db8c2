// The size of a Wayland scene from what the compositor told (platform/wayland/scene_size.h):
// the configure's size or the output's logical one, device pixels at the preferred or the
// mode's scale through a viewport, the integer buffer scale without one, whole drawing scales.
#include "platform/wayland/scene_size.h"

#include <gtest/gtest.h>

using wayland::SceneSize;
using wayland::SizeFacts;
using wayland::SizeFor;

// Every row hands one set of facts to SizeFor and compares the whole result, so a row pins which
// source wins (configure, output or mode) together with the arithmetic that follows from it.
TEST(SceneSize, FromWhatTheCompositorTold) {
    // Sizes come in pairs, width first: the configure's, the output's logical one, the mode's.
    // p120 counts in 120ths, with 0 for no preferred scale told: 180 is 1.5, so 1280x720 becomes
    // 1920x1080; 150 is 1.25, so a width of 427 gives 533.75, rounded to 534.
    const auto facts = [](int cw, int ch, int lw, int lh, int mw, int mh, int scale, int p120, bool viewport,
                          int asked = 0) {
        SizeFacts f;
        f.configuredW = cw, f.configuredH = ch, f.outputLogicalW = lw, f.outputLogicalH = lh;
        f.modeW = mw, f.modeH = mh, f.outputScale = scale, f.preferred120 = p120, f.viewport = viewport;
        // 0 leaves the drawing scale to be worked out from the other facts. A value asked for
        // changes the drawing scale alone: 3 at 1.5 still gives 960x720 device pixels.
        f.askedScale = asked;
        return f;
    };
    // In the rounded row 640/426 is about 1.502 but 480/320 is 1.5; with 1.5 the width is 426 x
    // 1.5 = 639, not the mode's 640. Where the logical size equals the mode at scale 2, the output
    // counts as 2560/2 = 1280 wide: a configure of 640 gives way to that, one of 2560 is kept and
    // doubles to 5120.
    struct Case {
        const char* why;
        SizeFacts facts;
        // Through a viewport the buffer scale stays 1 even at output scale 2; without one it is
        // the output's integer scale, and 400x300 at 2 needs an 800x600 buffer.
        SceneSize want;  // logical, device, buffer scale, drawing scale
    } cases[] = {
        {"scale 1: the configure's size, one device pixel each", facts(640, 480, 640, 480, 640, 480, 1, 0, true),
         {640, 480, 640, 480, 1, 1}},
        {"0x0 at 1.5 (sway's first): the output's logical size, the mode's pixels", facts(0, 0, 640, 480, 960, 720, 2, 0, true),
         {640, 480, 960, 720, 1, 1}},
        {"a rounded logical size: the scale comes back to 1.5, not 640/426", facts(0, 0, 426, 320, 640, 480, 2, 0, true),
         {426, 320, 639, 480, 1, 1}},
        {"the preferred scale wins over the mode's", facts(1280, 720, 1280, 720, 1920, 1080, 2, 180, true),
         {1280, 720, 1920, 1080, 1, 1}},
        {"the preferred scale rounds the device size", facts(427, 320, 0, 0, 0, 0, 1, 150, true),
         {427, 320, 534, 400, 1, 1}},
        {"scale 2 through a viewport: 2x2 blocks", facts(640, 360, 640, 360, 1280, 720, 2, 0, true),
         {640, 360, 1280, 720, 1, 2}},
        {"a configure for the whole layout (cage) is taken as it is", facts(2560, 720, 1280, 720, 1280, 720, 1, 0, false),
         {2560, 720, 2560, 720, 1, 1}},
        {"no viewporter: the integer buffer scale", facts(400, 300, 400, 300, 800, 600, 2, 0, false),
         {400, 300, 800, 600, 2, 2}},
        {"--scale 3 at 1.5", facts(640, 480, 640, 480, 960, 720, 2, 0, true, 3), {640, 480, 960, 720, 1, 3}},
        {"--scale 1 at 2", facts(640, 360, 640, 360, 1280, 720, 2, 0, true, 1), {640, 360, 1280, 720, 1, 1}},
        {"no xdg_output: the mode over the integer scale", facts(0, 0, 0, 0, 1280, 720, 2, 0, false),
         {640, 360, 1280, 720, 2, 2}},
        {"a layout in device pixels (mutter's): the mode over wl_output's scale, 2x2 blocks",
         facts(1280, 720, 2560, 1440, 2560, 1440, 2, 0, true), {1280, 720, 2560, 1440, 1, 2}},
        {"a layout in device pixels, 0x0: the output's size is the mode over the scale",
         facts(0, 0, 2560, 1440, 2560, 1440, 2, 0, true), {1280, 720, 2560, 1440, 1, 2}},
        {"a configure smaller than the output (mutter's as a scale changes): the output's size",
         facts(640, 360, 2560, 1440, 2560, 1440, 2, 0, true), {1280, 720, 2560, 1440, 1, 2}},
        {"a configure larger than the output (the other monitor's, first) is taken",
         facts(2560, 1440, 2560, 1440, 2560, 1440, 2, 0, true), {2560, 1440, 5120, 2880, 1, 2}},
        {"the mode's size as the logical one at scale 1 is one device pixel each",
         facts(1280, 720, 1280, 720, 1280, 720, 1, 0, true), {1280, 720, 1280, 720, 1, 1}},
        {"nothing told yet: no size", facts(0, 0, 0, 0, 0, 0, 1, 0, true), {0, 0, 0, 0, 1, 1}},
        {"half a configure (0 x 480) counts as none", facts(0, 480, 640, 480, 640, 480, 1, 0, true),
         {640, 480, 640, 480, 1, 1}},
    };
    for (const Case& c : cases) {
        const SceneSize got = SizeFor(c.facts);
        // The comparison covers all six numbers at once, so the message spells them out to show
        // which one is off.
        EXPECT_EQ(got, c.want) << c.why << ": got " << got.logicalW << "x" << got.logicalH << ", " << got.deviceW << "x"
                               << got.deviceH << ", buffer scale " << got.bufferScale << ", drawing scale " << got.drawScale;
    }
}
