// SPDX-License-Identifier: MIT
#include "data/services/webrtc/rtp_sender.h"

#include "data/services/webrtc/capture_track.h"
#include "data/services/webrtc/send_gate.h"
#include "data/services/webrtc/send_gates.h"

#include <QDebug>

#include <algorithm>

#include <gst/video/video-event.h>
#include <gst/webrtc/webrtc.h>

// Carries one local track into the engine through a branch that is built once and outlives the
// track. Construction only records the kind and track; build() makes the elements, the engine pad
// and the send gate, and startFeeding() then attaches the track to the appsrc. Whether a branch
// exists decides what most later calls do: tuning calls are ignored before it is there. The
// feeding flag pairs each attachment to a track with one detachment, whether by stopFeeding(),
// removeTrack() or destruction.
RtpSender::RtpSender(QString kind, std::shared_ptr<CaptureTrack> track)
    : m_kind(std::move(kind)), m_track(std::move(track))
{
}

RtpSender::~RtpSender()
{
    // Detaches the track, which is shared and may outlive this sender, from the appsrc.
    if (m_track && m_feeding && m_appsrc)
        m_track->removeOutput(m_appsrc.get());
}

std::optional<int> RtpSender::mlineIndex() const
{
    if (!isBuilt() || !m_transceiver)
        return std::nullopt;
    // G_MAXUINT is the engine's mark for a transceiver with no media section yet, so it must not
    // be cast to an int index.
    guint mline = G_MAXUINT;
    g_object_get(m_transceiver.get(), "mlineindex", &mline, nullptr);
    if (mline == G_MAXUINT)
        return std::nullopt;
    return int(mline);
}

// Needs a track, since the encoder is made for its capture mode. The branch member is set only at
// the end, so isBuilt() stays false after a failed attempt.
bool RtpSender::build(GstElement *webrtc, GstElement *pipeline, RtpCodec codec, SendGates &gates)
{
    m_codec = std::move(codec);
    const bool video = m_kind == QLatin1String("video");
    GstElementPtr encoder = CodecCatalog::createEncoder(*m_codec, m_track->mode());
    if (!encoder) {
        qWarning().noquote() << "Kestrova: no encoder for" << m_codec->name;
        return false;
    }
    GstElement *appsrc = gst_element_factory_make("appsrc", nullptr);
    GstElement *queue = gst_element_factory_make("queue", nullptr);
    // Live input, stamped on entry; never more than the newest frame waits
    // before the encoder (older ones are dropped, not queued).
    g_object_set(appsrc, "is-live", TRUE, "do-timestamp", TRUE, "format", GST_FORMAT_TIME, "max-buffers",
        guint64(video ? 1 : 4), nullptr);
    gst_util_set_object_arg(G_OBJECT(appsrc), "leaky-type", "downstream");
    // A zero turns a queue limit off: video is held to one frame whatever its length, while audio
    // is held to 100 ms whatever its buffer count.
    g_object_set(queue, "max-size-buffers", guint(video ? 1 : 0), "max-size-bytes", 0u, "max-size-time",
        guint64(video ? 0 : 100 * GST_MSECOND), nullptr);
    gst_util_set_object_arg(G_OBJECT(queue), "leaky", "downstream");

    gst_bin_add_many(GST_BIN(pipeline), appsrc, queue, encoder.get(), nullptr);
    gst_element_link_many(appsrc, queue, encoder.get(), nullptr);

    GstPadTemplate *templ = gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(webrtc), "sink_%u");
    auto pad = GstPadPtr::adopt(gst_element_request_pad(webrtc, templ, nullptr, m_codec->caps.get()));
    if (!pad) {
        qWarning().noquote() << "Kestrova: the WebRTC engine gave no send pad for" << m_kind;
        return false;
    }
    // Reading the property yields a reference of our own, which m_transceiver adopts below.
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_object_get(pad.get(), "transceiver", &transceiver, nullptr);
    if (transceiver) {
        g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, "codec-preferences",
            m_codec->caps.get(), nullptr);
        if (video)
            g_object_set(transceiver, "do-nack", TRUE, nullptr);
        m_transceiver = GstObjectPtr<GstWebRTCRTPTransceiver>::adopt(transceiver);
    }
    // The gate judges frames at the inner encoder's output, where key frames can be told from
    // delta frames, and holds back packets at the engine pad. It goes in before the track feeds
    // anything.
    if (GstElement *inner = CodecCatalog::encoderIn(encoder.get())) {
        auto encoded = GstPadPtr::adopt(gst_element_get_static_pad(inner, "src"));
        auto gate = std::make_shared<SendGate>(video, encoded.get());
        SendGate::install(gate, pad.get());
        gates.add(gate);
    }
    auto encoderSrc = GstPadPtr::adopt(gst_element_get_static_pad(encoder.get(), "src"));
    if (gst_pad_link(encoderSrc.get(), pad.get()) != GST_PAD_LINK_OK)
        qWarning().noquote() << "Kestrova: could not link the" << m_kind << "sender";
    // Started from the encoder back to the source, so each element is ready before the one ahead
    // of it can push.
    gst_element_sync_state_with_parent(encoder.get());
    gst_element_sync_state_with_parent(queue);
    gst_element_sync_state_with_parent(appsrc);

    // The pipeline owns the elements it was given; these extra references keep them valid for
    // later calls.
    m_appsrc = GstElementPtr::ref(appsrc);
    m_queue = GstElementPtr::ref(queue);
    m_branch = std::move(encoder);
    m_webrtcPad = std::move(pad);
    return true;
}

void RtpSender::startFeeding()
{
    if (isBuilt() && m_track && !m_feeding) {
        m_track->addOutput(m_appsrc.get());
        m_feeding = true;
    }
}

bool RtpSender::awaitsSendCaps() const
{
    if (!m_feeding)
        return false;
    // The pad has caps once a caps event has reached it, which takes data coming through the
    // encoder; feeding alone does not make this false.
    auto caps = GstCapsPtr::adopt(gst_pad_get_current_caps(m_webrtcPad.get()));
    return !caps;
}

// Call removeTrack() first when a track is being fed: the feeding flag has to be clear for
// startFeeding() to attach the new one.
void RtpSender::setTrack(std::shared_ptr<CaptureTrack> track)
{
    m_track = std::move(track);
    if (isBuilt()) {
        if (m_kind == QLatin1String("video")) {
            CodecCatalog::retuneEncoder(m_branch.get(), m_track->mode());
            // A new capture mode starts whole; the link decides again.
            CodecCatalog::setVideoSize(m_branch.get(), 0, 0);
            // Matches the full size just set; with the old value kept, a later request for that
            // same scale would be skipped as unchanged.
            m_videoScale = 1.0;
        }
        startFeeding();
    }
}

void RtpSender::removeTrack()
{
    // Must come before the reset, because detaching needs the track.
    stopFeeding();
    m_track.reset();
}

void RtpSender::stopFeeding()
{
    if (m_track && m_feeding)
        m_track->removeOutput(m_appsrc.get());
    m_feeding = false;
}

int RtpSender::profileBitrateKbps() const
{
    return m_track ? CodecCatalog::videoBitrateKbps(m_track->mode()) : 0;
}

void RtpSender::setVideoBitrate(int kbps)
{
    if (isBuilt() && m_kind == QLatin1String("video"))
        CodecCatalog::setVideoBitrate(m_branch.get(), kbps);
}

// At 0.75 a height of 1080 gives 810, which integer division by 4 brings to 808; no length goes
// below 16. A scale of 1 or more passes 0 by 0, which means unscaled.
void RtpSender::setVideoScale(double scale)
{
    if (!isBuilt() || !m_track || m_kind != QLatin1String("video") || scale == m_videoScale)
        return;
    m_videoScale = scale;
    const VideoMode &mode = m_track->mode();
    // Sizes in steps of 4 (1080 → 808, 540): every encoder takes them.
    const auto scaled = [scale](int length) { return std::max(16, int(length * scale) / 4 * 4); };
    if (scale >= 1.0)
        CodecCatalog::setVideoSize(m_branch.get(), 0, 0);
    else
        CodecCatalog::setVideoSize(m_branch.get(), scaled(mode.width), scaled(mode.height));
}

void RtpSender::requestKeyFrame()
{
    GstElement *encoder = isBuilt() ? CodecCatalog::encoderIn(m_branch.get()) : nullptr;
    if (!encoder)
        return;
    auto source = GstPadPtr::adopt(gst_element_get_static_pad(encoder, "src"));
    // Sent into the encoder's source pad, the event travels upstream into the encoder itself. No
    // running time is given, so it applies as soon as possible, and the pad takes ownership of the
    // event.
    gst_pad_send_event(source.get(), gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
}
