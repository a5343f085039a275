// SPDX-License-Identifier: MIT
// The peer's video streams ask for lost packets again, whatever the engine
// chose for them, and nothing else does.
#include "data/platform/gst/gst_ptr.h"
#include "data/services/webrtc/jitter_buffer_repair.h"

#include <gst/gst.h>

#include <gtest/gtest.h>

namespace {

// A camera's answer as webrtcbin writes it under BUNDLE: video with its
// retransmission stream, then audio.
const QString kAnswer = QStringLiteral("v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"
                                       "a=group:BUNDLE video0 audio1\r\n"
                                       "m=video 9 UDP/TLS/RTP/SAVPF 102 97\r\n"
                                       "a=mid:video0\r\n"
                                       "a=rtpmap:102 H264/90000\r\na=rtpmap:97 rtx/90000\r\na=fmtp:97 apt=102\r\n"
                                       "a=ssrc-group:FID 3929367238 1703037162\r\n"
                                       "a=ssrc:3929367238 cname:camera\r\n"
                                       "a=ssrc:1703037162 cname:camera\r\n"
                                       "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
                                       "a=mid:audio1\r\n"
                                       "a=rtpmap:111 OPUS/48000/2\r\n"
                                       "a=ssrc:403920401 cname:camera\r\n");

// Makes a buffer that belongs to no pipeline, which is enough because the tests only set and read
// properties. GStreamer is initialised on first use, so each test can also run alone.
GstElementPtr jitterBuffer()
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    GstElement *element = gst_element_factory_make("rtpjitterbuffer", nullptr);
    EXPECT_TRUE(element) << "rtpjitterbuffer is not installed";
    return sinkObject(element);
}

// The local is a gboolean because g_object_get writes a whole int through the pointer it is given,
// more than a bool would hold.
bool asksAgain(GstElement *buffer)
{
    gboolean asking = FALSE;
    g_object_get(buffer, "do-retransmission", &asking, nullptr);
    return asking;
}

guint latencyMs(GstElement *buffer)
{
    guint latency = 0;
    g_object_get(buffer, "latency", &latency, nullptr);
    return latency;
}

TEST(JitterBufferRepairTest, OnlyTheVideoStreamsOfTheRemoteDescriptionAskAgainAndWaitLonger)
{
    JitterBufferRepair repair;
    // The latency and the description are set before any configure() call, which decides by SSRC
    // what to do with the buffer it is given.
    repair.setVideoLatencyMs(90);
    repair.expectVideoOf(kAnswer);
    const GstElementPtr video = jitterBuffer();
    const GstElementPtr audio = jitterBuffer();
    const GstElementPtr stranger = jitterBuffer();
    // 3929367238 stands in the video section of the answer, 403920401 in the audio section and
    // 12345 in neither. The first is above 2147483647, the largest signed 32-bit value, hence the
    // unsigned literals.
    repair.configure(video.get(), 3929367238u);
    repair.configure(audio.get(), 403920401u);
    repair.configure(stranger.get(), 12345u);
    EXPECT_TRUE(asksAgain(video.get()));
    EXPECT_FALSE(asksAgain(audio.get()));
    EXPECT_FALSE(asksAgain(stranger.get()));
    EXPECT_EQ(latencyMs(video.get()), 90u);
    // The audio buffer keeps whatever latency it was created with, so the check is only that it
    // did not get the video's 90.
    EXPECT_NE(latencyMs(audio.get()), 90u);
    const ReceiveRepairStatus status = repair.status();
    // Three buffers were configured, but the status counts the video one alone.
    EXPECT_EQ(status.videoStreams, 1);
    EXPECT_EQ(status.videoStreamsAskingAgain, 1);
    // No packet has passed through these buffers, so there is nothing to have lost.
    EXPECT_EQ(status.packetsLost, 0u);
}

TEST(JitterBufferRepairTest, AskingSurvivesTheEngineAndARenegotiation)
{
    JitterBufferRepair repair;
    repair.expectVideoOf(kAnswer);
    const GstElementPtr video = jitterBuffer();
    repair.configure(video.get(), 3929367238u);
    // What the engine does to every stream again after a new description.
    g_object_set(video.get(), "do-retransmission", FALSE, nullptr);
    // A new description names a new video stream and not the old one.
    QString renegotiated = kAnswer;
    // Changes the SSRC in both the FID group and its own ssrc line, so the old number is gone from
    // the description.
    renegotiated.replace(QStringLiteral("3929367238"), QStringLiteral("77"));
    repair.expectVideoOf(renegotiated);
    // Works on the buffers configured earlier, without looking for their SSRCs in the latest
    // description. Otherwise the old stream would stay switched off.
    repair.reapply();
    EXPECT_TRUE(asksAgain(video.get()));
    const GstElementPtr next = jitterBuffer();
    repair.configure(next.get(), 77u);
    EXPECT_TRUE(asksAgain(next.get()));
    // The old stream and the one with SSRC 77 both count, since a new description does not drop
    // buffers already configured.
    EXPECT_EQ(repair.status().videoStreams, 2);

    repair.clear();
    EXPECT_EQ(repair.status().videoStreams, 0);
    const GstElementPtr afterClear = jitterBuffer();
    // clear() forgets the expected SSRCs as well as the buffers, so 77 is a stranger again until
    // another description names it.
    repair.configure(afterClear.get(), 77u);
    EXPECT_FALSE(asksAgain(afterClear.get()));
}

} // namespace
