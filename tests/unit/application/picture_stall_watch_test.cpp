// SPDX-License-Identifier: MIT
#include "application/picture_stall_watch.h"

#include "application/picture_stall_listener.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

class CountingListener : public PictureStallListener {
public:
    void onPictureStallChanged() override { ++changes; }
    int changes = 0;
};

class PictureStallWatchTest : public testing::Test {
protected:
    // Whole ticks without a frame that make a stall.
    static constexpr milliseconds stallTime = PictureStallWatch::kTick * PictureStallWatch::kStallTicks;

    ManualClock clock;
    CountingListener listener;
    PictureStallWatch watch { clock, listener };
};

TEST_F(PictureStallWatchTest, FramesKeepThePictureLiveAndASilenceStallsItUntilTheNextFrame)
{
    watch.start();
    // Frames a tick apart, for much longer than the stall time: never stalled.
    for (int i = 0; i < 3 * PictureStallWatch::kStallTicks; ++i) {
        watch.frameArrived();
        clock.advance(PictureStallWatch::kTick);
    }
    EXPECT_FALSE(watch.isStalled());

    // Silence just short of the stall time, then a frame: the count restarts.
    clock.advance(stallTime - PictureStallWatch::kTick);
    EXPECT_FALSE(watch.isStalled());
    watch.frameArrived();
    clock.advance(stallTime);
    EXPECT_FALSE(watch.isStalled());
    EXPECT_EQ(listener.changes, 0);

    clock.advance(PictureStallWatch::kTick);
    EXPECT_TRUE(watch.isStalled());
    EXPECT_EQ(listener.changes, 1);
    // Staying stalled is no news.
    clock.advance(10 * stallTime);
    EXPECT_EQ(listener.changes, 1);

    watch.frameArrived();
    EXPECT_FALSE(watch.isStalled());
    EXPECT_EQ(listener.changes, 2);
}

TEST_F(PictureStallWatchTest, NoFirstFrameIsAStallTooAndAStoppedWatchJudgesNothing)
{
    // Frames before the watch starts do not count for it.
    watch.frameArrived();
    watch.start();
    clock.advance(stallTime);
    EXPECT_TRUE(watch.isStalled());

    // Stopping ends the stall without telling (the stopper redraws anyway),
    // and nothing is judged until the next start.
    watch.stop();
    EXPECT_FALSE(watch.isStalled());
    EXPECT_EQ(clock.running(), 0u);
    watch.frameArrived();
    clock.advance(10 * stallTime);
    EXPECT_FALSE(watch.isStalled());
    EXPECT_EQ(listener.changes, 1);

    // A second start of a running watch keeps its count.
    watch.start();
    clock.advance(stallTime - PictureStallWatch::kTick);
    watch.start();
    clock.advance(PictureStallWatch::kTick);
    EXPECT_TRUE(watch.isStalled());
}

} // namespace
