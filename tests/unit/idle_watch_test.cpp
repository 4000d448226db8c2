// The idle watch's rule, on a loop whose clock the test moves: when the saver starts, and when
// an idle session, an inhibition's end or a saver that ended keep it away.
#include "platform/idle/watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class DrivenClock final : public display::Clock {
public:
    int64_t NowMs() const override { return now; }
    int WaitMs(int64_t) const override { return 0; }
    int64_t now = 0;
};

class CountingSaver final : public idle::Saver {
public:
    bool Start() override {
        ++starts;
        return startable;
    }
    void Stop() override { ++stops; }
    int starts = 0, stops = 0;
    bool startable = true;
};

class IdleWatch : public ::testing::Test {
protected:
    static constexpr int64_t IdleMs = 2000;
    // Moves the clock ms milliseconds, a pass of the loop after each one.
    void Advance(int64_t ms) {
        for (int64_t i = 0; i < ms; ++i) {
            ++clock.now;
            loop.RunOnce();
        }
    }
    DrivenClock clock;
    display::Loop loop{clock};
    CountingSaver saver;
    idle::Watch watch{loop, IdleMs, saver};
};

TEST_F(IdleWatch, IdleStartsTheSaverOnceUntilItEnds) {
    watch.Idle();
    EXPECT_EQ(saver.starts, 1);
    EXPECT_TRUE(watch.Showing());
    // Said again while it shows (a source that tells idle twice): no second saver.
    watch.Idle();
    EXPECT_EQ(saver.starts, 1);
    // Ended by input: the next idle time starts it again, at once.
    watch.Active();
    watch.Ended();
    EXPECT_FALSE(watch.Showing());
    watch.Idle();
    EXPECT_EQ(saver.starts, 2);
}

TEST_F(IdleWatch, NothingStartsWhileInhibitedOrLocked) {
    struct Case {
        const char* what;
        bool inhibited, locked;
    } cases[] = {{"inhibited", true, false}, {"locked", false, true}, {"both", true, true}};
    for (const Case& c : cases) {
        CountingSaver s;
        idle::Watch w(loop, IdleMs, s);
        w.Inhibited(c.inhibited);
        w.Locked(c.locked);
        w.Idle();
        Advance(3 * IdleMs);
        EXPECT_EQ(s.starts, 0) << c.what;
    }
}

TEST_F(IdleWatch, AnUnlockedIdleSessionGetsTheSaverAtOnce) {
    watch.Locked(true);
    watch.Idle();
    EXPECT_EQ(saver.starts, 0);
    watch.Locked(false);
    EXPECT_EQ(saver.starts, 1);
}

TEST_F(IdleWatch, TheIdleTimeCountsAgainFromAnInhibitionsEnd) {
    watch.Inhibited(true);
    watch.Idle();
    Advance(10 * IdleMs);
    watch.Inhibited(false);
    // Not at once: a film that ends is watched to its end.
    Advance(IdleMs - 1);
    EXPECT_EQ(saver.starts, 0);
    Advance(1);
    EXPECT_EQ(saver.starts, 1);
}

TEST_F(IdleWatch, InputAfterAnInhibitionKeepsTheSaverAway) {
    watch.Inhibited(true);
    watch.Idle();
    watch.Inhibited(false);
    Advance(IdleMs / 2);
    watch.Active();
    Advance(2 * IdleMs);
    EXPECT_EQ(saver.starts, 0);
    // The source's next idle time starts it.
    watch.Idle();
    EXPECT_EQ(saver.starts, 1);
}

TEST_F(IdleWatch, ASaverThatEndedWithoutInputWaitsAnotherIdleTime) {
    // Killed by someone, or failed: the session is still idle, and the saver comes again only
    // after a whole idle time, never at once again and again.
    watch.Idle();
    watch.Ended();
    EXPECT_EQ(saver.starts, 1);
    Advance(IdleMs - 1);
    EXPECT_EQ(saver.starts, 1);
    Advance(1);
    EXPECT_EQ(saver.starts, 2);
}

TEST_F(IdleWatch, ASaverThatCannotStartIsTriedAfterAnotherIdleTime) {
    saver.startable = false;
    watch.Idle();
    EXPECT_EQ(saver.starts, 1);
    Advance(IdleMs - 1);
    EXPECT_EQ(saver.starts, 1);
    saver.startable = true;
    Advance(1);
    EXPECT_EQ(saver.starts, 2);
    EXPECT_TRUE(watch.Showing());
}

TEST_F(IdleWatch, StopEndsTheSaverThatShowsAndStartsNoOther) {
    watch.Stop();
    watch.Idle();
    EXPECT_EQ(saver.starts, 0);
    CountingSaver s;
    idle::Watch w(loop, IdleMs, s);
    w.Idle();
    w.Stop();
    EXPECT_EQ(s.stops, 1);
    w.Ended();
    Advance(2 * IdleMs);
    EXPECT_EQ(s.starts, 1);
}

}  // namespace
