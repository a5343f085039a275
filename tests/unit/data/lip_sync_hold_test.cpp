// SPDX-License-Identifier: MIT
#include "data/platform/gst/gst_ptr.h"
#include "data/services/webrtc/lip_sync_hold.h"

#include <gst/gst.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr GstClockTime kPts = 5 * GST_SECOND;

// A picture sink and a sound sink on the system clock, whose running time
// is the picture's time now: a picture is due after the sound's latency.
class LipSyncHoldTest : public testing::Test {
protected:
    void SetUp() override
    {
        gst_init(nullptr, nullptr);
        clock = GstObjectPtr<GstClock>::adopt(gst_system_clock_obtain());
        video = sinkObject(gst_element_factory_make("fakesink", nullptr));
        sound = sinkObject(gst_element_factory_make("fakesink", nullptr));
        ASSERT_TRUE(video && sound);
        gst_element_set_clock(video.get(), clock.get());
        gst_element_set_base_time(video.get(), gst_clock_get_time(clock.get()) - kPts);
    }

    // The latency the pipeline gave the sound's sinks.
    void soundLatency(GstClockTime latency) { gst_element_send_event(sound.get(), gst_event_new_latency(latency)); }

    GstSamplePtr pictureAt(GstClockTime pts) const
    {
        GstBuffer *buffer = gst_buffer_new();
        GST_BUFFER_PTS(buffer) = pts;
        GstSegment segment;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        auto sample = GstSamplePtr::adopt(gst_sample_new(buffer, nullptr, &segment, nullptr));
        gst_buffer_unref(buffer);
        return sample;
    }

    // Where the video sink's clock stands after `hold` let the picture go.
    GstClockTime release(const LipSyncHold &hold, GstClockTime pts) const
    {
        hold.wait(video.get(), pictureAt(pts).get());
        return gst_clock_get_time(clock.get()) - gst_element_get_base_time(video.get());
    }

    GstObjectPtr<GstClock> clock;
    GstElementPtr video;
    GstElementPtr sound;
};

TEST_F(LipSyncHoldTest, APictureWaitsUntilItsSoundPlays)
{
    LipSyncHold hold;
    hold.followSound(sound.get());
    soundLatency(80 * GST_MSECOND);
    EXPECT_GE(release(hold, kPts), kPts + (80 + LipSyncHold::kSoundOutputDelayMs) * GST_MSECOND);
}

TEST_F(LipSyncHoldTest, NothingHoldsAPictureWithoutSoundOrPastItsChance)
{
    struct Case {
        const char *what;
        bool sound;
        GstClockTime latency;
        GstClockTime pts;
    };
    const Case cases[] = {
        { "no sound", false, 80 * GST_MSECOND, kPts },
        { "sound not playing yet", true, 0, kPts },
        { "picture late already", true, 80 * GST_MSECOND, kPts - GST_SECOND },
        { "a hold beyond the limit (a clock that jumped)", true, 10 * GST_SECOND, kPts },
    };
    for (const Case &c : cases) {
        LipSyncHold hold;
        if (c.sound) {
            hold.followSound(sound.get());
            soundLatency(c.latency);
        }
        // Released sooner than a hold for the sound's latency would: it was not held.
        const GstClockTime before = gst_clock_get_time(clock.get()) - gst_element_get_base_time(video.get());
        EXPECT_LT(release(hold, c.pts), before + std::min<GstClockTime>(c.latency ? c.latency : GST_SECOND, GST_SECOND)) << c.what;
    }
}

} // namespace
