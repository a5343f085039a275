// SPDX-License-Identifier: MIT
#include "presentation/camera_blackout.h"

#include "support/manual_clock.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Exercises the screen blackout on a clock moved by hand, so a minute passes in one call. The
// constructor hands the clock over before a test body runs, so what begin() or toggle() schedules
// follows clock.advance(). The tests step the clock to a deadline and read the state back.
class CameraBlackoutTest : public testing::Test {
protected:
    CameraBlackoutTest() { blackout.setClock(clock); }

    // Declared before blackout, so it is destroyed after the object that was given it.
    ManualClock clock;
    CameraBlackout blackout;
};

TEST_F(CameraBlackoutTest, TheScreenRestsAMinuteAfterItIsShownAndAgainAMinuteAfterWaking)
{
    blackout.begin();
    clock.advance(59s);
    EXPECT_FALSE(blackout.isActive());
    clock.advance(1s);
    EXPECT_TRUE(blackout.isActive());

    blackout.wake();
    EXPECT_FALSE(blackout.isActive());
    clock.advance(59s);
    EXPECT_FALSE(blackout.isActive());
    clock.advance(1s);
    EXPECT_TRUE(blackout.isActive());
}

TEST_F(CameraBlackoutTest, ShowingTheWorkspaceAgainDoesNotRestartTheMinute)
{
    blackout.begin();
    clock.advance(40s);
    blackout.begin(); // a rebuild, e.g. after a status change
    // 60 s after the first begin() but 20 s after the second: a restarted minute would still have
    // 40 s to run.
    clock.advance(20s);
    EXPECT_TRUE(blackout.isActive());
}

TEST_F(CameraBlackoutTest, TheControlBlacksOutAtOnceAndTheHintFadesWhileTheMarkDrifts)
{
    blackout.begin();
    EXPECT_TRUE(blackout.toggle());
    EXPECT_TRUE(blackout.isActive());
    EXPECT_TRUE(blackout.showHint());
    EXPECT_EQ(blackout.alignment(), QPointF(0, 0));

    clock.advance(3999ms);
    EXPECT_TRUE(blackout.showHint());
    clock.advance(1ms);
    EXPECT_FALSE(blackout.showHint());

    clock.advance(16s); // 20 s in
    EXPECT_EQ(blackout.positionIndex(), 1);
    EXPECT_EQ(blackout.alignment(), QPointF(0.25, -0.3));
    // 20 + 140 = 160 s since the toggle; at 20 s a move, the index wraps from 7 to 0.
    clock.advance(140s); // eight moves in all: back at the centre
    EXPECT_EQ(blackout.positionIndex(), 0);
    EXPECT_EQ(blackout.alignment(), QPointF(0, 0));

    // Toggling off rests the screen again a minute later, from the start.
    EXPECT_FALSE(blackout.toggle());
    EXPECT_TRUE(blackout.showHint());
    clock.advance(60s);
    EXPECT_TRUE(blackout.isActive());
    EXPECT_EQ(blackout.positionIndex(), 0);
}

TEST_F(CameraBlackoutTest, WhenTheWorkspaceGoesEveryTimerGoesWithIt)
{
    blackout.begin();
    blackout.toggle();
    blackout.end();
    EXPECT_FALSE(blackout.isActive());
    // Checked before the advance, since a timer that fires once would no longer show up
    // afterwards.
    EXPECT_EQ(clock.running(), 0u);
    clock.advance(120s);
    EXPECT_FALSE(blackout.isActive());
}

} // namespace
