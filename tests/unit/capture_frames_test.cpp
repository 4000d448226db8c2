// The GIF capture's pure pieces: delays carried in hundredths, the changed rectangle, the colour
// lookup, and the progress line's text.
#include "platform/render/capture_frames.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using capture::ChangedRect;
using capture::FrameDelays;
using capture::ProgressDue;
using capture::ProgressLine;

TEST(CaptureFrames, DelaysCarryTheRemainder) {
    struct Case {
        uint64_t frameMs;
        std::vector<uint64_t> delays;
        const char* why;
    } cases[] = {
        {10, {1, 1, 1}, "a whole hundredth"},
        {15, {1, 2, 1, 2}, "half a hundredth carried"},
        {99, {9, 10, 10, 10, 10, 10, 10, 10, 10, 10, 9}, "ten frames of 99 ms are 99 hundredths"},
        {33, {3, 3, 3, 4, 3, 3, 4}, "a third of a hundredth each"},
        {1000000, {100000, 100000}, "past the 16-bit field: the writer splits it"},
        {3600000, {360000, 360000}, "an hour exactly"},
    };
    for (const Case& c : cases) {
        FrameDelays delays(c.frameMs);
        uint64_t total = 0;
        for (size_t i = 0; i < c.delays.size(); ++i) {
            const uint64_t d = delays.Next();
            EXPECT_EQ(d, c.delays[i]) << c.why << ", frame " << i;
            total += d;
            // Never more than a hundredth behind the true time, never ahead of it.
            EXPECT_LE(total * 10, (i + 1) * c.frameMs) << c.why;
            EXPECT_GT(total * 10 + 10, (i + 1) * c.frameMs) << c.why;
        }
    }
}

TEST(CaptureFrames, NoFrameIsShownForMoreThanAnHour) {
    // K ticks of P ms past an hour: an hour each, the rest never carried on to the next frame,
    // so that a huge --every costs five frames of filler at most, not one per 655 s of it.
    struct Case {
        uint64_t frameMs;
        const char* why;
    } cases[] = {
        {3600001, "a millisecond past the hour"},
        {3600010, "a hundredth past it"},
        {4294967295ull * 99, "--every 4294967295 at 99 ms"},
        {4294967295ull * 65535, "--every 4294967295 at Speed=65535, the longest period"},
    };
    for (const Case& c : cases) {
        FrameDelays delays(c.frameMs);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(delays.Next(), capture::LongestShownCs) << c.why << ", frame " << i;
    }
    EXPECT_EQ(capture::LongestShownCs, 360000u) << "the bound the manual states";
    EXPECT_LE((capture::LongestShownCs + capture::LongestDelayCs - 1) / capture::LongestDelayCs, 6u)
        << "one frame and at most five of filler";
}

TEST(CaptureFrames, ChangedRectIsTheSmallestHoldingEveryChange) {
    constexpr int W = 13, H = 7;
    struct Case {
        std::vector<std::pair<int, int>> changed;
        // Position first, then size: changes at (3, 5) and (9, 1) span columns 3 to 9 and rows 1
        // to 5, hence {3, 1, 7, 5}.
        capture::Rect want;
        const char* why;
    } cases[] = {
        {{}, {0, 0, 0, 0}, "nothing changed"},
        {{{0, 0}}, {0, 0, 1, 1}, "the first pixel"},
        {{{12, 6}}, {12, 6, 1, 1}, "the last pixel"},
        {{{3, 5}, {9, 1}}, {3, 1, 7, 5}, "two corners of a rectangle"},
        {{{9, 2}, {2, 2}, {5, 4}}, {2, 2, 8, 3}, "the widest row is not the first"},
        {{{0, 3}, {12, 3}}, {0, 3, 13, 1}, "one whole row"},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> before(W * H, 0x102030), now = before;
        // Pixels lie row after row, so (12, 6) is element 6 * 13 + 12 = 90, the last of 91.
        for (auto [x, y] : c.changed) now[y * W + x] = 0xFF0000;
        const capture::Rect r = ChangedRect(before.data(), now.data(), W, H);
        // A width of 0 alone means that nothing changed. The other three fields are then not
        // checked: they are read as 0 whatever they hold.
        EXPECT_EQ(r.w == 0 ? 0 : r.x, c.want.x) << c.why;
        EXPECT_EQ(r.w == 0 ? 0 : r.y, c.want.y) << c.why;
        EXPECT_EQ(r.w, c.want.w) << c.why;
        EXPECT_EQ(r.w == 0 ? 0 : r.h, c.want.h) << c.why;
    }
}

TEST(CaptureFrames, ColourIndexFindsWhatWasAddedOnly) {
    // A full table of 255 colours, spread like the hue circle and crowded like near neighbours.
    std::vector<uint32_t> colours;
    for (uint32_t i = 0; i < 128; ++i) colours.push_back(i * 0x020202u);
    // These reds run from 0xFF0000 to 0xFFFC00 in steps of two greens. No grey above has a red of
    // 0xFF, so all 255 colours differ and each keeps its own index.
    for (uint32_t i = 0; i < 127; ++i) colours.push_back(0xFF0000u | (i * 2) << 8);
    capture::ColourIndex index;
    for (size_t i = 0; i < colours.size(); ++i) index.Add(colours[i], static_cast<uint8_t>(i));
    uint8_t found = 0;
    for (size_t i = 0; i < colours.size(); ++i) {
        ASSERT_TRUE(index.Find(colours[i], found)) << std::hex << colours[i];
        EXPECT_EQ(found, i);
    }
    // Both colours sit one step away from an added one, so a lookup that settled for the nearest
    // colour would fail here.
    EXPECT_FALSE(index.Find(0x010101, found)) << "an odd grey was never added";
    EXPECT_FALSE(index.Find(0xFF0001, found));
    index.Clear();
    EXPECT_FALSE(index.Find(colours[0], found)) << "cleared";
}

TEST(CaptureFrames, ProgressLine) {
    struct Case {
        uint64_t done, total;
        bool gif;
        uint64_t frames;
        // Elapsed seconds are cut to whole ones, so 1.5 shows as 0:01. The time left scales with
        // the ticks still to do: 1.5 s for 100 ticks makes 4.5 s for the other 300, shown as 0:05.
        double elapsed;
        const char* want;
    } cases[] = {
        {100, 400, false, 0, 1.5, "cosmoria: tick 100 of 400, 0:01 elapsed, about 0:05 left"},
        {300, 600, true, 150, 62.0, "cosmoria: tick 300 of 600, 150 frames written, 1:02 elapsed, about 1:02 left"},
        {1, 4294967295u, true, 1, 2.0, "cosmoria: tick 1 of 4294967295, 1 frame written, 0:02 elapsed, about 2386092:56:28 left"},
        {400, 400, false, 0, 3661.0, "cosmoria: tick 400 of 400, 1:01:01 elapsed, about 0:00 left"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProgressLine(c.done, c.total, c.gif, c.frames, c.elapsed), c.want);
}

// When the line is written, with the render's elapsed time handed in: a render of under a second
// says nothing, a longer one from its first second on, at most five times a second.
TEST(CaptureFrames, ProgressIsDueFromTheFirstSecondFiveTimesASecond) {
    struct Case {
        double elapsed, lastWritten;
        bool due;
        const char* why;
    } cases[] = {
        {0.0, 0.0, false, "the first tick"},
        {0.999, 0.0, false, "just under a second: a short render says nothing"},
        {1.0, 0.0, true, "the first line at one second"},
        {5.0, 0.0, true, "a render whose ticks took long: the first line whenever it comes"},
        {1.1, 1.0, false, "a tenth after the last line"},
        {1.25, 1.0, true, "a quarter after the last line"},
        {7.3, 3.0, true, "long after the last line"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProgressDue(c.elapsed, c.lastWritten), c.due) << c.why;
}
