// SPDX-License-Identifier: MIT
#include "data/services/webrtc/peer_connection.h"

#include "data/platform/gst/gst_promise_awaiter.h"
#include "data/platform/gst/gst_ptr.h"
#include "data/services/webrtc/capture_track.h"
#include "data/services/webrtc/codec_catalog.h"
#include "data/services/webrtc/engine_bus_log.h"
#include "data/services/webrtc/engine_connection_state.h"
#include "data/services/webrtc/engine_description.h"
#include "data/services/webrtc/ice_port_mapping.h"
#include "data/services/webrtc/ice_tunnel_route.h"
#include "data/services/webrtc/jitter_buffer_repair.h"
#include "data/services/webrtc/peer_certificate_check.h"
#include "data/services/webrtc/remote_candidate_check.h"
#include "data/services/webrtc/remote_description_check.h"
#include "data/services/webrtc/remote_media_branch.h"
#include "data/services/webrtc/rtcp_feedback_timing.h"
#include "data/services/webrtc/rtp_sender.h"
#include "data/services/webrtc/send_rate_adapter.h"
#include "data/services/webrtc/send_gates.h"
#include "domain/errors/engine_error.h"
#include "domain/errors/state_error.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

// What the engine's threads may reach: it outlives every signal handler
// (each holds a reference), and posts to the main thread only while the
// connection is open.
struct PeerConnectionShared {
    std::mutex mutex;
    QObject *context = nullptr; // main-thread receiver of posted events; none once closed
    WebRtcSettings settings;
    // The send branches' gates, which wait for the transport to connect.
    SendGates gates;
    PeerCertificateCheck certificateCheck;
    JitterBufferRepair repair;
    // Set once a peer's certificate did not match: nothing of it is shown
    // and it is never reported connected.
    std::atomic_bool peerRejected { false };
    PeerConnection::Callbacks callbacks;
    std::shared_ptr<RemoteMediaBranch> remoteMedia;
    GstElementPtr pipeline;
    GstElementPtr webrtc;
    std::vector<GSignalConnection> signals;

    void post(std::function<void()> work)
    {
        std::lock_guard lock(mutex);
        if (context)
            QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
    }
};

namespace {

// The link rate a receiver's offer tells libwebrtc cameras to start from:
// what a LAN carries for 720p30 (our own 720p30 rate).
constexpr const char *kStartBitrateKbps = "2500";

// How often, and how many times, a connected link's peer certificate is
// looked for again when the engine has not handed it out yet: 3 s in all.
constexpr int kCertificateRecheckMs = 50;
constexpr int kCertificateRechecks = 60;

// Longest wait for the first media caps on new send pads before answering.
constexpr int kSendCapsWaitMs = 1000;

using SharedHolder = std::shared_ptr<PeerConnectionShared>;

SharedHolder &holder(gpointer data)
{
    return *static_cast<SharedHolder *>(data);
}

void releaseHolder(gpointer data, GClosure *)
{
    delete static_cast<SharedHolder *>(data);
}

template <typename Handler>
GSignalConnection connectShared(gpointer instance, const char *signal, Handler handler, const SharedHolder &shared)
{
    const gulong id = g_signal_connect_data(
        instance, signal, G_CALLBACK(handler), new SharedHolder(shared), releaseHolder, GConnectFlags(0));
    return GSignalConnection(instance, id);
}

// --- engine-thread handlers: copy, then post ---------------------------------

void onIceCandidate(GstElement *, guint mlineIndex, gchar *candidate, gpointer data)
{
    SharedHolder shared = holder(data);
    const QString text = QString::fromUtf8(candidate ? candidate : "");
    shared->post([shared, text, mlineIndex] {
        if (text.isEmpty() || !shared->callbacks.candidate)
            return;
        IceCandidate found { text, std::nullopt, int(mlineIndex) };
        if (const EngineDescription local = EngineDescription::of(shared->webrtc.get(), "local-description"))
            found.sdpMid = local.midAt(mlineIndex);
        shared->callbacks.candidate(found);
    });
}

void rejectPeer(const SharedHolder &shared)
{
    if (shared->peerRejected.exchange(true))
        return;
    shared->remoteMedia->dropFrames();
    qWarning().noquote() << "Kestrova: the peer's DTLS certificate does not match the fingerprint it announced; "
                            "the connection is refused ("
                         << shared->certificateCheck.seen() << ")";
    shared->post([shared] {
        // Stops whatever the impostor sends before anything of it is shown
        // or played; closing the connection stays with its owner.
        if (shared->pipeline)
            gst_element_set_state(shared->pipeline.get(), GST_STATE_NULL);
        if (shared->callbacks.state)
            shared->callbacks.state(PeerConnectionState::refused);
    });
}

void reportConnected(const SharedHolder &shared)
{
    shared->gates.openLink();
    shared->post([shared] {
        if (shared->callbacks.state)
            shared->callbacks.state(PeerConnectionState::connected);
    });
}

void awaitPeerCertificate(const SharedHolder &shared, int rechecksLeft);

// Whether a connected link's peer may be let through: its certificate was
// announced, it was not, or the transport has not handed it out yet.
void judgeConnectedPeer(const SharedHolder &shared, int rechecksLeft)
{
    switch (shared->certificateCheck.verdict()) {
    case PeerCertificateCheck::Verdict::matches:
        reportConnected(shared);
        return;
    case PeerCertificateCheck::Verdict::mismatch:
        rejectPeer(shared);
        return;
    case PeerCertificateCheck::Verdict::notShownYet:
        if (rechecksLeft > 0)
            awaitPeerCertificate(shared, rechecksLeft - 1);
        else
            rejectPeer(shared);
        return;
    }
}

// The engine may call the link connected a moment before the transport hands
// out the certificate it checked. Until it does, nothing of the peer is let
// through or reported connected; a certificate that never shows is a refusal.
void awaitPeerCertificate(const SharedHolder &shared, int rechecksLeft)
{
    shared->post([shared, rechecksLeft] {
        QTimer::singleShot(kCertificateRecheckMs, shared->context, [shared, rechecksLeft] {
            if (shared->peerRejected)
                return;
            GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
            g_object_get(shared->webrtc.get(), "connection-state", &state, nullptr);
            // Otherwise the engine's next state report decides again.
            if (state == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED)
                judgeConnectedPeer(shared, rechecksLeft);
        });
    });
}

void onConnectionState(GstElement *webrtc, GParamSpec *, gpointer data)
{
    SharedHolder shared = holder(data);
    if (shared->peerRejected)
        return;
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "connection-state", &state, nullptr);
    if (state == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED) {
        judgeConnectedPeer(shared, kCertificateRechecks);
        return;
    }
    shared->post([shared, state] {
        if (shared->callbacks.state)
            shared->callbacks.state(EngineConnectionState::fromEngine(state));
    });
}

void onPadAdded(GstElement *webrtc, GstPad *pad, gpointer data)
{
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    SharedHolder shared = holder(data);
    const std::optional<QString> kind = shared->remoteMedia->link(webrtc, pad);
    if (!kind)
        return;
    shared->post([shared, kind = *kind] {
        shared->remoteMedia->addTrack(kind);
        if (shared->callbacks.remoteTrack)
            shared->callbacks.remoteTrack(shared->remoteMedia->stream());
    });
}

void onNewJitterBuffer(GstElement *, GstElement *jitterBuffer, guint, guint ssrc, gpointer data)
{
    holder(data)->repair.configure(jitterBuffer, ssrc);
}

} // namespace

PeerConnection::PeerConnection(const WebRtcSettings &settings, Callbacks callbacks)
    : m_shared(std::make_shared<PeerConnectionShared>())
{
    auto &shared = *m_shared;
    shared.context = new QObject;
    shared.settings = settings;
    shared.callbacks = std::move(callbacks);
    shared.remoteMedia = std::make_shared<RemoteMediaBranch>(
        std::make_shared<MediaStream>(QStringLiteral("remote")), settings.audioSink);
    shared.pipeline = sinkObject(gst_pipeline_new(nullptr));
    GstElement *webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (!webrtc) {
        delete std::exchange(shared.context, nullptr);
        throw EngineError(QStringLiteral("The WebRTC engine (webrtcbin) is not installed."));
    }
    shared.webrtc = GstElementPtr::ref(webrtc);
    gst_bin_add(GST_BIN(shared.pipeline.get()), webrtc);
    if (!IcePortMapping::turnOff(webrtc))
        qWarning().noquote() << "Kestrova: this WebRTC engine's ICE agent may ask the router to open ports";
    if (settings.tunnelPort)
        IceTunnelRoute::apply(webrtc, *settings.tunnelPort);

    // max-compat still groups everything in one BUNDLE but gives every media
    // section a real port: libwebrtc rejects bundle-only sections in offers.
    gst_util_set_object_arg(G_OBJECT(webrtc), "bundle-policy", "max-compat");
    g_object_set(webrtc, "latency", guint(settings.audioJitterBufferMs), nullptr);
    shared.repair.setVideoLatencyMs(settings.jitterBufferMs);
    // The jitter buffer never holds more than its latency: behind a hole that
    // no retransmission filled, packets are given up instead of piling up,
    // so the picture falls behind the camera by a bounded time at most.
    if (auto rtpbin = GstElementPtr::adopt(gst_bin_get_by_name(GST_BIN(webrtc), "rtpbin"))) {
        g_object_set(rtpbin.get(), "drop-on-latency", TRUE, nullptr);
        // Connected after the engine's own handler, so ours has the last word.
        shared.signals.push_back(connectShared(rtpbin.get(), "new-jitterbuffer", onNewJitterBuffer, m_shared));
    }
    if (!settings.stunServer.isEmpty())
        g_object_set(webrtc, "stun-server", settings.stunServer.toUtf8().constData(), nullptr);

    shared.signals.push_back(connectShared(webrtc, "on-ice-candidate", onIceCandidate, m_shared));
    shared.signals.push_back(connectShared(webrtc, "notify::connection-state", onConnectionState, m_shared));
    shared.signals.push_back(connectShared(webrtc, "pad-added", onPadAdded, m_shared));
    EngineBusLog::attach(shared.pipeline.get());

    if (gst_element_set_state(shared.pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        close();
        throw EngineError(QStringLiteral("The WebRTC engine could not start."));
    }
}

PeerConnection::~PeerConnection()
{
    close();
}

void PeerConnection::close()
{
    if (m_closed)
        return;
    m_closed = true;
    logReceiveRepair();
    QObject *context = nullptr;
    {
        std::lock_guard lock(m_shared->mutex);
        context = std::exchange(m_shared->context, nullptr);
    }
    m_rateAdapter.reset();
    for (const auto &sender : m_senders)
        sender->stopFeeding();
    gst_element_set_state(m_shared->pipeline.get(), GST_STATE_NULL);
    m_shared->gates.release();
    auto bus = GstBusPtr::adopt(gst_element_get_bus(m_shared->pipeline.get()));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
    m_shared->signals.clear();
    m_senders.clear();
    m_shared->repair.clear();
    m_shared->webrtc.reset();
    m_shared->pipeline.reset();
    delete context;
}

std::vector<QString> PeerConnection::transceiverKinds() const
{
    std::vector<QString> kinds;
    if (m_closed)
        return kinds;
    GArray *transceivers = nullptr;
    g_signal_emit_by_name(m_shared->webrtc.get(), "get-transceivers", &transceivers);
    if (!transceivers)
        return kinds;
    for (guint i = 0; i < transceivers->len; ++i) {
        auto *transceiver = g_array_index(transceivers, GstWebRTCRTPTransceiver *, i);
        GstWebRTCKind kind = GST_WEBRTC_KIND_UNKNOWN;
        g_object_get(transceiver, "kind", &kind, nullptr);
        kinds.push_back(kind == GST_WEBRTC_KIND_VIDEO ? QStringLiteral("video")
                : kind == GST_WEBRTC_KIND_AUDIO       ? QStringLiteral("audio")
                                                      : QString());
    }
    g_array_unref(transceivers);
    return kinds;
}

void PeerConnection::addReceiveTransceiver(const QString &kind)
{
    ensureOpen();
    auto caps = CodecCatalog::receiveCaps(kind, m_shared->settings.videoCodecs);
    if (gst_caps_is_empty(caps.get()))
        throw EngineError(QStringLiteral("No %1 decoder is installed.").arg(kind));
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_signal_emit_by_name(m_shared->webrtc.get(), "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY,
        caps.get(), &transceiver);
    auto owned = GstObjectPtr<GstWebRTCRTPTransceiver>::adopt(transceiver);
    if (!owned)
        throw EngineError(QStringLiteral("The WebRTC engine refused a %1 transceiver.").arg(kind));
    // Lost video packets are asked for again (NACK) and resent (RTX); for
    // audio, Opus in-band FEC does better than a late resend.
    if (kind == QLatin1String("video"))
        g_object_set(owned.get(), "do-nack", TRUE, nullptr);
}

void PeerConnection::ensureOpen() const
{
    if (m_closed)
        throw StateError(QStringLiteral("The WebRTC session is not ready."));
}

QCoro::Task<GstStructurePtr> PeerConnection::emitWithPromise(const char *what, const char *signal, gpointer argument)
{
    // GCC 12 destroys lambda captures twice when the lambda is made inside a
    // co_await expression, so the engine call is prepared before the await.
    GstElement *webrtc = m_shared->webrtc.get();
    std::function<void(GstPromise *)> start
        = [webrtc, signal, argument](GstPromise *promise) { g_signal_emit_by_name(webrtc, signal, argument, promise); };
    GstStructurePtr reply = co_await awaitGstPromise(what, std::move(start));
    co_return reply;
}

QCoro::Task<SessionDescription> PeerConnection::createOffer()
{
    ensureOpen();
    buildPendingSenders(std::nullopt);
    GstStructurePtr reply = co_await emitWithPromise("the offer", "create-offer", nullptr);
    GstWebRTCSessionDescription *offer = nullptr;
    if (reply)
        gst_structure_get(reply.get(), "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer, nullptr);
    EngineDescription owned = EngineDescription::adopt(offer);
    if (!owned)
        throw EngineError(QStringLiteral("The WebRTC engine gave no offer."));
    // libwebrtc starts its link estimate at 300 kbit/s and its picture at
    // the size that rate allows, and probes only up to what that size
    // needs: a camera on a LAN took 18 s to reach 720p. The start rate it
    // reads from the offer it answers lets it begin where a LAN is.
    // (GStreamer drops "x-" fields from caps, so it goes in here.)
    if (m_senders.empty())
        owned.addVideoCodecParameter("x-google-start-bitrate", kStartBitrateKbps);
    SessionDescription description = owned.toSessionDescription();
    co_return description;
}

// webrtcbin writes an H.264 answer without the offer's profile-level-id,
// which a peer reads as the default (baseline, level 1.0) and may then
// refuse to match. The answer repeats the offered value, as it should.
void PeerConnection::restoreProfileLevelIds(EngineDescription &answer) const
{
    for (const auto &sender : m_senders) {
        const std::optional<RtpCodec> &codec = sender->codec();
        if (codec && codec->name == QLatin1String("H264") && !codec->profileLevelId.isEmpty())
            answer.addProfileLevelId(codec->payloadType, codec->profileLevelId);
    }
}

QCoro::Task<SessionDescription> PeerConnection::createAnswer()
{
    ensureOpen();
    GstStructurePtr reply = co_await emitWithPromise("the answer", "create-answer", nullptr);
    GstWebRTCSessionDescription *answer = nullptr;
    if (reply)
        gst_structure_get(reply.get(), "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &answer, nullptr);
    EngineDescription owned = EngineDescription::adopt(answer);
    if (!owned)
        throw EngineError(QStringLiteral("The WebRTC engine gave no answer."));
    restoreProfileLevelIds(owned);
    SessionDescription description = owned.toSessionDescription();
    co_return description;
}

QCoro::Task<> PeerConnection::setLocalDescription(SessionDescription description)
{
    ensureOpen();
    EngineDescription engine = EngineDescription::parse(description);
    co_await emitWithPromise("the local description", "set-local-description", engine.get());
    if (!m_closed) {
        // An offerer's transports exist from here on, before the answer can
        // let the handshake run.
        m_shared->certificateCheck.watchTransports(m_shared->webrtc.get());
        startFeeding();
    }
}

QCoro::Task<> PeerConnection::setRemoteDescription(SessionDescription description)
{
    ensureOpen();
    EngineDescription engine = EngineDescription::parse(description);
    const bool offer = description.type == QLatin1String("offer");
    // Checked before any of it reaches the engine, the senders built from
    // an offer included.
    if (offer) {
        RemoteDescriptionCheck::checkOffer(engine);
        buildPendingSenders(description.sdp);
    } else {
        RemoteDescriptionCheck::checkAnswer(engine, EngineDescription::of(m_shared->webrtc.get(), "local-description"));
    }
    m_shared->certificateCheck.expectFingerprintsOf(description.sdp);
    m_shared->repair.expectVideoOf(description.sdp);
    co_await emitWithPromise("the remote description", "set-remote-description", engine.get());
    if (!m_closed) {
        m_shared->repair.reapply();
        RtcpFeedbackTiming::sendPromptly(m_shared->webrtc.get());
        m_shared->certificateCheck.watchTransports(m_shared->webrtc.get());
    }
    if (offer && !m_closed) {
        // The answer names our send streams by the SSRCs in the send pads'
        // caps: let the first buffers through before it is written.
        startFeeding();
        co_await waitForSendCaps();
    }
}

QCoro::Task<> PeerConnection::waitForSendCaps()
{
    QElapsedTimer clock;
    clock.start();
    while (!m_closed && clock.elapsed() < kSendCapsWaitMs) {
        const bool waiting = std::any_of(
            m_senders.begin(), m_senders.end(), [](const auto &sender) { return sender->awaitsSendCaps(); });
        if (!waiting)
            break;
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(5));
        co_await pause;
    }
}

void PeerConnection::addIceCandidate(
    const QString &candidate, std::optional<int> lineIndex, const std::optional<QString> &mid)
{
    ensureOpen();
    const std::optional<QString> line = RemoteCandidateCheck::candidateLine(candidate);
    if (!line)
        return; // end of candidates: nothing for the engine to do
    const EngineDescription remote = EngineDescription::of(m_shared->webrtc.get(), "remote-description");
    const unsigned section = RemoteCandidateCheck::mediaSection(remote, lineIndex, mid);
    g_signal_emit_by_name(m_shared->webrtc.get(), "add-ice-candidate", guint(section), line->toUtf8().constData());
}

std::optional<SessionDescription> PeerConnection::localDescription() const
{
    if (m_closed)
        return std::nullopt;
    const EngineDescription local = EngineDescription::of(m_shared->webrtc.get(), "local-description");
    if (!local)
        return std::nullopt;
    return local.toSessionDescription();
}

bool PeerConnection::iceGatheringComplete() const
{
    if (m_closed)
        return false;
    GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    g_object_get(m_shared->webrtc.get(), "ice-gathering-state", &state, nullptr);
    return state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE;
}

std::shared_ptr<RtpSender> PeerConnection::addTrack(const std::shared_ptr<CaptureTrack> &track)
{
    for (const auto &sender : m_senders) {
        if (sender->kind() == track->kind() && !sender->track()) {
            // The transceiver of an earlier track of this kind takes the new one.
            sender->setTrack(track);
            return sender;
        }
    }
    auto sender = std::make_shared<RtpSender>(track->kind(), track);
    m_senders.push_back(sender);
    return sender;
}

void PeerConnection::removeTrack(const std::shared_ptr<RtpSender> &sender)
{
    sender->removeTrack();
}

void PeerConnection::buildPendingSenders(const std::optional<QString> &remoteOfferSdp)
{
    EngineDescription offer;
    if (remoteOfferSdp)
        offer = EngineDescription::parse(SessionDescription { *remoteOfferSdp, QStringLiteral("offer") });
    GstElement *webrtc = m_shared->webrtc.get();
    GstElement *pipeline = m_shared->pipeline.get();
    std::set<int> taken;
    for (const auto &sender : m_senders) {
        if (const std::optional<int> mline = sender->mlineIndex())
            taken.insert(*mline);
    }
    for (const auto &sender : m_senders) {
        if (sender->isBuilt() || !sender->track())
            continue;
        if (!offer) {
            if (auto codec = CodecCatalog::defaultSendCodec(sender->kind(), m_shared->settings.videoCodecs))
                sender->build(webrtc, pipeline, std::move(*codec), m_shared->gates);
            continue;
        }
        for (guint i = 0; i < gst_sdp_message_medias_len(offer.sdp()); ++i) {
            const GstSDPMedia *media = gst_sdp_message_get_media(offer.sdp(), i);
            if (taken.count(int(i)) || sender->kind() != QString::fromUtf8(gst_sdp_media_get_media(media)))
                continue;
            // Only a section the offerer will receive can carry what we send.
            if (gst_sdp_media_get_attribute_val(media, "sendonly")
                || gst_sdp_media_get_attribute_val(media, "inactive"))
                continue;
            auto codec = CodecCatalog::chooseFromOffer(media);
            if (!codec)
                continue;
            if (sender->build(webrtc, pipeline, std::move(*codec), m_shared->gates))
                taken.insert(int(i));
            break;
        }
        if (!sender->isBuilt()) {
            qWarning().noquote() << "Kestrova: the offer has no" << sender->kind()
                                 << "section with a codec we can send; that track stays local";
        }
    }
}

void PeerConnection::startFeeding()
{
    for (const auto &sender : m_senders)
        sender->startFeeding();
    adaptSendRate();
}

// Once a description made the transport, its RTP session exists and the
// senders' feedback can be read.
void PeerConnection::adaptSendRate()
{
    if (m_rateAdapter || m_closed || m_senders.empty())
        return;
    m_rateAdapter = std::make_unique<SendRateAdapter>(m_shared->webrtc.get(), &m_senders);
}

SendRateStatus PeerConnection::sendRateStatus() const
{
    return m_rateAdapter ? m_rateAdapter->status() : SendRateStatus {};
}

ReceiveRepairStatus PeerConnection::receiveRepairStatus() const
{
    return m_shared->repair.status();
}

void PeerConnection::logReceiveRepair() const
{
    const ReceiveRepairStatus repair = m_shared->repair.status();
    if (repair.videoStreams == 0)
        return;
    qInfo().noquote() << QStringLiteral("Kestrova receive: video packets lost %1, asked for again %2, came back %3")
                             .arg(repair.packetsLost)
                             .arg(repair.retransmissionsAsked)
                             .arg(repair.retransmissionsAnswered);
}
