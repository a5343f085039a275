// SPDX-License-Identifier: MIT
#include "data/services/webrtc/remote_media_branch.h"

#include "data/platform/gst/video_frame_conversion.h"
#include "data/services/webrtc/codec_catalog.h"

#include <QDebug>

#include <gst/app/gstappsink.h>

#include <vector>

namespace {

using BranchHolder = std::shared_ptr<RemoteMediaBranch>;

void releaseBranchHolder(gpointer data)
{
    delete static_cast<BranchHolder *>(data);
}

} // namespace

RemoteMediaBranch::RemoteMediaBranch(MediaStreamPtr stream, QString audioSink)
    : m_stream(std::move(stream)), m_audioSink(std::move(audioSink))
{
}

GstFlowReturn RemoteMediaBranch::onVideoSample(GstAppSink *sink, gpointer data)
{
    RemoteMediaBranch &branch = **static_cast<BranchHolder *>(data);
    auto *stream = branch.m_stream.get();
    auto sample = GstSamplePtr::adopt(gst_app_sink_pull_sample(sink));
    if (!sample || branch.m_dropFrames)
        return GST_FLOW_OK;
    branch.m_lipSync.wait(GST_ELEMENT(sink), sample.get());
    if (const std::shared_ptr<MediaStreamFrameTap> tap = stream->frameTap())
        tap->onDecodedSample(sample.get());
    if (!stream->wantsFrames())
        return GST_FLOW_OK;
    stream->offerFrame(videoFrameFromSample(sample.get()));
    return GST_FLOW_OK;
}

GstFlowReturn RemoteMediaBranch::onAudioSample(GstAppSink *sink, gpointer data)
{
    RemoteMediaBranch &branch = **static_cast<BranchHolder *>(data);
    auto sample = GstSamplePtr::adopt(gst_app_sink_pull_sample(sink));
    if (!sample || branch.m_dropFrames)
        return GST_FLOW_OK;
    if (const std::shared_ptr<MediaStreamAudioTap> tap = branch.m_stream->audioTap())
        tap->onDecodedAudio(sample.get());
    return GST_FLOW_OK;
}

GstElement *RemoteMediaBranch::sampleSink(
    GstFlowReturn (*onSample)(GstAppSink *, gpointer), guint maxBuffers, bool clocked)
{
    GstElement *sink = gst_element_factory_make("appsink", nullptr);
    // A slow taker loses the oldest. A clocked sink never drops what comes
    // late: late sound is still the call's sound.
    g_object_set(sink, "sync", gboolean(clocked), "max-buffers", maxBuffers, "drop", TRUE, "enable-last-sample",
        FALSE, "qos", FALSE, "max-lateness", gint64(-1), nullptr);
    GstAppSinkCallbacks callbacks {};
    callbacks.new_sample = onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new BranchHolder(shared_from_this()), releaseBranchHolder);
    return sink;
}

void RemoteMediaBranch::addAudioBranch(GstElement *pipeline, GstElement *decoder)
{
    GstElement *split = gst_element_factory_make("tee", nullptr);
    GstElement *toOutput = gst_element_factory_make("queue", nullptr);
    GstElement *output = audioOutput();
    GstElement *toTap = gst_element_factory_make("queue", nullptr);
    // The tap plays on the clock as the speaker does, in a thread of its
    // own: neither waits behind the other, and a tap nobody reads drops its
    // oldest sound instead of holding up the speaker.
    g_object_set(toTap, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time", guint64(500 * GST_MSECOND),
        nullptr);
    gst_util_set_object_arg(G_OBJECT(toTap), "leaky", "downstream");
    GstElement *tap = sampleSink(onAudioSample, 4, true);
    m_lipSync.followSound(tap);
    for (GstElement *element : { decoder, split, toOutput, output, toTap, tap })
        gst_bin_add(GST_BIN(pipeline), element);
    if (!gst_element_link(decoder, split) || !gst_element_link_many(split, toOutput, output, nullptr)
        || !gst_element_link_many(split, toTap, tap, nullptr))
        qWarning().noquote() << "Kestrova: could not build the received sound's branch";
    for (GstElement *element : { tap, toTap, output, toOutput, split, decoder })
        gst_element_sync_state_with_parent(element);
}

GstElement *RemoteMediaBranch::audioOutput() const
{
    GstElement *sink = nullptr;
    if (!m_audioSink.isEmpty()) {
        sink = gst_element_factory_make(m_audioSink.toUtf8().constData(), nullptr);
        if (!sink)
            qWarning().noquote() << "Kestrova: audio sink" << m_audioSink << "is not available; using the default";
    }
    if (!sink) {
        sink = gst_element_factory_make("autoaudiosink", nullptr);
        // The device it picks is made later; it gets the same short buffer.
        if (sink)
            g_signal_connect(sink, "child-added", G_CALLBACK(onOutputChild), nullptr);
    }
    shortenOutputBuffer(sink);
    return sink;
}

void RemoteMediaBranch::onOutputChild(GstChildProxy *, GObject *child, gchar *, gpointer)
{
    shortenOutputBuffer(child);
}

void RemoteMediaBranch::shortenOutputBuffer(gpointer sink)
{
    // A speaker's default buffer (200 ms) is pure delay in a call, and the
    // pictures wait for it. The jitter buffer before it already absorbs the
    // network's unevenness; this only has to ride out the scheduler.
    GObjectClass *type = sink ? G_OBJECT_GET_CLASS(sink) : nullptr;
    if (type && g_object_class_find_property(type, "buffer-time") && g_object_class_find_property(type, "latency-time"))
        g_object_set(sink, "buffer-time", gint64(kOutputBufferMs) * 1000, "latency-time", gint64(10) * 1000, nullptr);
}

// Remote media arrived on a new webrtcbin source pad: decode it and hand
// it on, all inside this pipeline.
std::optional<QString> RemoteMediaBranch::link(GstElement *webrtc, GstPad *pad)
{
    auto caps = GstCapsPtr::adopt(gst_pad_get_current_caps(pad));
    if (!caps)
        caps = GstCapsPtr::adopt(gst_pad_query_caps(pad, nullptr));
    const GstStructure *s = caps && !gst_caps_is_empty(caps.get()) ? gst_caps_get_structure(caps.get(), 0) : nullptr;
    const QString kind = QString::fromUtf8(s ? gst_structure_get_string(s, "media") : "");
    const QString encoding = QString::fromUtf8(s ? gst_structure_get_string(s, "encoding-name") : "");
    auto pipeline = GstElementPtr::adopt(GST_ELEMENT(gst_element_get_parent(webrtc)));
    if (!pipeline)
        return std::nullopt;

    std::vector<GstElement *> chain;
    GstElementPtr decoder = CodecCatalog::createDecoder(encoding);
    if (decoder && kind == QLatin1String("video")) {
        GstElement *filter = gst_element_factory_make("capsfilter", nullptr);
        auto raw = GstCapsPtr::adopt(gst_caps_from_string("video/x-raw,format=I420"));
        g_object_set(filter, "caps", raw.get(), nullptr);
        // Pictures wait for their sound at the appsink (LipSyncHold); the
        // queue lets them wait there without holding up the jitter buffer,
        // which would give up packets that sit in it past its latency.
        GstElement *waiting = gst_element_factory_make("queue", nullptr);
        g_object_set(waiting, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time",
            guint64(2 * LipSyncHold::kMaxHoldMs) * GST_MSECOND, nullptr);
        chain = { decoder.get(), filter, waiting, sampleSink(onVideoSample, 1, false) };
    } else if (decoder && kind == QLatin1String("audio")) {
        addAudioBranch(pipeline.get(), decoder.get());
    } else {
        qWarning().noquote() << "Kestrova: no decoder for received" << kind << encoding << "- discarding it";
        GstElement *sink = gst_element_factory_make("fakesink", nullptr);
        g_object_set(sink, "sync", FALSE, nullptr);
        chain = { sink };
    }
    for (GstElement *element : chain)
        gst_bin_add(GST_BIN(pipeline.get()), element);
    for (std::size_t i = 1; i < chain.size(); ++i)
        gst_element_link(chain[i - 1], chain[i]);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        gst_element_sync_state_with_parent(*it);
    GstElement *head = chain.empty() ? decoder.get() : chain.front();
    auto sinkPad = GstPadPtr::adopt(gst_element_get_static_pad(head, "sink"));
    if (gst_pad_link(pad, sinkPad.get()) != GST_PAD_LINK_OK)
        qWarning().noquote() << "Kestrova: could not link received" << kind;

    if (kind != QLatin1String("video") && kind != QLatin1String("audio"))
        return std::nullopt;
    return kind;
}

void RemoteMediaBranch::addTrack(const QString &kind)
{
    if (m_stream->hasTrack(kind))
        return;
    auto tracks = m_stream->tracks();
    tracks.push_back(MediaTrackInfo { m_stream->id() + QLatin1Char('-') + kind, kind, true });
    m_stream->setTracks(tracks);
}
