// SPDX-License-Identifier: MIT
// The receive chain of a video track (depayloader, decoder) on real encoded
// packets: a hole in the stream makes it ask upstream for a key frame, which
// the engine turns into a PLI to the camera; a whole stream does not.
#include "data/platform/gst/gst_ptr.h"
#include "data/services/webrtc/codec_catalog.h"
#include "support/glib_log_guard.h"
#include "support/qt_printers.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/rtp/gstrtpbuffer.h>
#include <gst/video/video.h>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

constexpr int kFrames = 30;

struct Packets {
    GstCapsPtr caps;
    std::vector<GstBufferPtr> buffers;
};

// Encodes a short clip to RTP packets: one key frame, then only delta frames.
Packets encode(const QString &codec)
{
    const QByteArray encoder = codec == QLatin1String("H264")
        ? "x264enc tune=zerolatency speed-preset=ultrafast key-int-max=100000 ! rtph264pay mtu=400"
        : "vp8enc deadline=1 keyframe-max-dist=100000 ! rtpvp8pay mtu=400";
    GError *error = nullptr;
    auto pipeline = sinkObject(gst_parse_launch(
        QByteArray("videotestsrc num-buffers=" + QByteArray::number(kFrames)
            + " pattern=ball ! video/x-raw,width=320,height=240,framerate=30/1 ! " + encoder
            + " ! appsink name=out sync=false")
            .constData(),
        &error));
    g_clear_error(&error);
    Packets packets;
    if (!pipeline)
        return packets;
    auto sink = adoptObject(gst_bin_get_by_name(GST_BIN(pipeline.get()), "out"));
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    while (auto sample = GstSamplePtr::adopt(gst_app_sink_pull_sample(GST_APP_SINK(sink.get())))) {
        if (!packets.caps)
            packets.caps = GstCapsPtr::ref(gst_sample_get_caps(sample.get()));
        packets.buffers.push_back(GstBufferPtr::ref(gst_sample_get_buffer(sample.get())));
    }
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return packets;
}

GstPadProbeReturn countKeyFrameRequest(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    if (gst_video_event_is_force_key_unit(GST_PAD_PROBE_INFO_EVENT(info)))
        ++*static_cast<std::atomic_int *>(data);
    return GST_PAD_PROBE_OK;
}

// Plays `packets` but the one at `skipped` (none when negative) into the
// chain and counts the key frames it asks for.
int keyFrameRequests(const QString &codec, const Packets &packets, int skipped)
{
    auto pipeline = sinkObject(gst_pipeline_new(nullptr));
    GstElement *source = gst_element_factory_make("appsrc", nullptr);
    g_object_set(source, "caps", packets.caps.get(), "format", GST_FORMAT_TIME, nullptr);
    GstElementPtr chain = CodecCatalog::createDecoder(codec);
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline.get()), source, chain.get(), sink, nullptr);
    gst_element_link_many(source, chain.get(), sink, nullptr);
    std::atomic_int requests { 0 };
    auto sourcePad = GstPadPtr::adopt(gst_element_get_static_pad(source, "src"));
    gst_pad_add_probe(sourcePad.get(), GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, countKeyFrameRequest, &requests, nullptr);
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    for (int i = 0; i < int(packets.buffers.size()); ++i) {
        if (i != skipped)
            gst_app_src_push_buffer(GST_APP_SRC(source), gst_buffer_ref(packets.buffers[i].get()));
    }
    gst_app_src_end_of_stream(GST_APP_SRC(source));
    auto bus = GstBusPtr::adopt(gst_element_get_bus(pipeline.get()));
    auto done = GstMiniPtr<GstMessage>::adopt(gst_bus_timed_pop_filtered(
        bus.get(), 20 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    EXPECT_TRUE(done && GST_MESSAGE_TYPE(done.get()) == GST_MESSAGE_EOS) << "the chain did not play the stream out";
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return requests;
}

class ReceiveKeyFrameRequestTest : public testing::TestWithParam<QString> {
protected:
    static void SetUpTestSuite()
    {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
    }
    GLibLogGuard logs;
};

TEST_P(ReceiveKeyFrameRequestTest, AHoleInTheStreamAsksForAKeyFrameAndAWholeStreamDoesNot)
{
    const Packets packets = encode(GetParam());
    if (packets.buffers.size() < 10 || !CodecCatalog::createDecoder(GetParam()))
        GTEST_SKIP() << "no " << GetParam().toStdString() << " encoder or decoder here";
    // The start of a stream may ask once (the first packet is a discontinuity).
    const int whole = keyFrameRequests(GetParam(), packets, -1);
    EXPECT_LE(whole, 1);
    // A packet of a delta frame late in the clip, long after the key frame.
    EXPECT_GT(keyFrameRequests(GetParam(), packets, int(packets.buffers.size()) * 2 / 3), whole);
}

INSTANTIATE_TEST_SUITE_P(Codecs, ReceiveKeyFrameRequestTest,
    testing::Values(QStringLiteral("H264"), QStringLiteral("VP8")),
    [](const auto &info) { return info.param.toStdString(); });

} // namespace
