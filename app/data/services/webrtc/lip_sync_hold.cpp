// SPDX-License-Identifier: MIT
#include "data/services/webrtc/lip_sync_hold.h"

#include "data/platform/gst/gst_ptr.h"

#include <gst/base/gstbasesink.h>

// Holds the video's streaming thread on the pipeline clock until the sound captured with a picture
// is due. followSound stores the sound's sink in a weak reference, and wait() turns it into a
// strong one for each picture, so the sink may go away between pictures. When the sink, a
// timestamp, the clock or the latency is missing, the picture passes at once.
LipSyncHold::LipSyncHold()
{
    g_weak_ref_init(&m_sound, nullptr);
}

LipSyncHold::~LipSyncHold()
{
    g_weak_ref_clear(&m_sound);
}

void LipSyncHold::followSound(GstElement *clockedSink)
{
    g_weak_ref_set(&m_sound, clockedSink);
}

void LipSyncHold::wait(GstElement *videoSink, GstSample *sample) const
{
    const auto sound = GstElementPtr::adopt(static_cast<GstElement *>(g_weak_ref_get(&m_sound)));
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    const GstSegment *segment = gst_sample_get_segment(sample);
    if (!sound || !buffer || !segment || !GST_BUFFER_PTS_IS_VALID(buffer) || segment->format != GST_FORMAT_TIME)
        return;
    // The latency the pipeline gave the sound's sinks: zero until the sound
    // plays, so pictures before it are not held.
    const GstClockTime latency = gst_base_sink_get_latency(GST_BASE_SINK(sound.get()));
    const guint64 runningTime = gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
    auto clock = GstObjectPtr<GstClock>::adopt(gst_element_get_clock(videoSink));
    if (!clock || latency == 0 || !GST_CLOCK_TIME_IS_VALID(latency) || !GST_CLOCK_TIME_IS_VALID(runningTime))
        return;
    // With base time 10 s, running time 2 s and latency 200 ms, the picture is due at 12.225 s; at
    // 12.100 s it waits 125 ms.
    const GstClockTime due
        = gst_element_get_base_time(videoSink) + runningTime + latency + kSoundOutputDelayMs * GST_MSECOND;
    const GstClockTime now = gst_clock_get_time(clock.get());
    // The first test also keeps the unsigned subtraction in the second from wrapping.
    if (due <= now || due - now > GstClockTime(kMaxHoldMs) * GST_MSECOND)
        return;
    GstClockID at = gst_clock_new_single_shot_id(clock.get(), due);
    gst_clock_id_wait(at, nullptr);
    gst_clock_id_unref(at);
}
