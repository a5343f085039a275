// SPDX-License-Identifier: MIT
#include "data/services/webrtc/peer_connection.h"

#include "data/platform/gst/gst_promise_awaiter.h"
#include "data/platform/gst/gst_ptr.h"
#include "data/platform/gst/video_frame_conversion.h"
#include "data/services/webrtc/capture_track.h"
#include "data/services/webrtc/codec_catalog.h"
#include "data/services/webrtc/dtls_fingerprint.h"
#include "data/services/webrtc/rtp_sender.h"
#include "data/services/webrtc/send_gate.h"
#include "domain/errors/engine_error.h"
#include "domain/errors/state_error.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QObject>

#include <qcoro/qcorotimer.h>

#include <gst/app/gstappsink.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

// What the engine's threads may reach: it outlives every signal handler and
// appsink callback (each holds a reference), and posts to the main thread
// only while the connection is open.
struct PeerConnectionShared {
    std::mutex mutex;
    QObject *context = nullptr; // main-thread receiver of posted events; none once closed
    WebRtcSettings settings;
    // Under the mutex: whether the transport (ICE and DTLS) has connected,
    // and the send branches' gates that wait for it.
    bool linkUp = false;
    std::vector<std::shared_ptr<SendGate>> gates;
    // Under the mutex: the fingerprints the remote description announced,
    // and the DTLS transports whose peer certificate must match one.
    std::set<QString> remoteFingerprints;
    std::vector<GstObjectPtr<GstWebRTCDTLSTransport>> dtlsTransports;
    // Set once a peer's certificate did not match: nothing of it is shown
    // and it is never reported connected.
    std::atomic_bool peerRejected { false };
    PeerConnection::Callbacks callbacks;
    MediaStreamPtr remoteStream;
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

struct SdpMessage {
    GstSDPMessage *message = nullptr;
    ~SdpMessage()
    {
        if (message)
            gst_sdp_message_free(message);
    }
};

void parseSdp(const QString &text, SdpMessage &sdp)
{
    const QByteArray bytes = text.toUtf8();
    if (gst_sdp_message_new_from_text(bytes.constData(), &sdp.message) != GST_SDP_OK || !sdp.message
        || gst_sdp_message_medias_len(sdp.message) == 0) {
        throw EngineError(QStringLiteral("The WebRTC engine refused the description: it is not valid SDP."));
    }
}

QString sdpText(const GstSDPMessage *message)
{
    GCharPtr text = GCharPtr::adopt(gst_sdp_message_as_text(message));
    return QString::fromUtf8(text.get());
}

QString descriptionType(GstWebRTCSDPType type)
{
    return QString::fromUtf8(gst_webrtc_sdp_type_to_string(type));
}

std::optional<int> mlineForMid(const GstSDPMessage *sdp, const QString &mid)
{
    for (guint i = 0; i < gst_sdp_message_medias_len(sdp); ++i) {
        const gchar *value = gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(sdp, i), "mid");
        if (value && mid == QString::fromUtf8(value))
            return int(i);
    }
    return std::nullopt;
}

PeerConnectionState stateFromEngine(GstWebRTCPeerConnectionState state)
{
    switch (state) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW:
        return PeerConnectionState::new_;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
        return PeerConnectionState::connecting;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
        return PeerConnectionState::connected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
        return PeerConnectionState::disconnected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
        return PeerConnectionState::failed;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED:
        return PeerConnectionState::closed;
    }
    return PeerConnectionState::new_;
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
        GstWebRTCSessionDescription *local = nullptr;
        g_object_get(shared->webrtc.get(), "local-description", &local, nullptr);
        if (local) {
            if (mlineIndex < gst_sdp_message_medias_len(local->sdp)) {
                const gchar *mid
                    = gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(local->sdp, mlineIndex), "mid");
                if (mid)
                    found.sdpMid = QString::fromUtf8(mid);
            }
            gst_webrtc_session_description_free(local);
        }
        shared->callbacks.candidate(found);
    });
}

// The engine completes the handshake with whatever certificate the peer
// shows; the peer is the one we negotiated with only when that certificate
// has a fingerprint its description announced.
bool peerCertificateMatches(PeerConnectionShared &shared)
{
    std::lock_guard lock(shared.mutex);
    bool checked = false;
    for (const auto &transport : shared.dtlsTransports) {
        gchar *pem = nullptr;
        g_object_get(transport.get(), "remote-certificate", &pem, nullptr);
        if (!pem)
            continue; // a transport the bundle left unused
        const std::optional<QString> fingerprint = DtlsFingerprint::ofCertificate(QString::fromUtf8(pem));
        g_free(pem);
        if (!fingerprint || !shared.remoteFingerprints.count(*fingerprint))
            return false;
        checked = true;
    }
    return checked;
}

void rejectPeer(const SharedHolder &shared)
{
    if (shared->peerRejected.exchange(true))
        return;
    qWarning().noquote() << "Kestrova: the peer's DTLS certificate does not match the fingerprint it announced; "
                            "the connection is refused";
    shared->post([shared] {
        // Stops whatever the impostor sends before anything of it is shown
        // or played; closing the connection stays with its owner.
        if (shared->pipeline)
            gst_element_set_state(shared->pipeline.get(), GST_STATE_NULL);
        if (shared->callbacks.state)
            shared->callbacks.state(PeerConnectionState::failed);
    });
}

void onConnectionState(GstElement *webrtc, GParamSpec *, gpointer data)
{
    SharedHolder shared = holder(data);
    if (shared->peerRejected)
        return;
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "connection-state", &state, nullptr);
    if (state == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED && !peerCertificateMatches(*shared)) {
        rejectPeer(shared);
        return;
    }
    if (state == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED) {
        std::lock_guard lock(shared->mutex);
        if (!std::exchange(shared->linkUp, true)) {
            for (const auto &gate : shared->gates)
                gate->openLink();
        }
    }
    shared->post([shared, state] {
        if (shared->callbacks.state)
            shared->callbacks.state(stateFromEngine(state));
    });
}

GstFlowReturn onRemoteVideoSample(GstAppSink *sink, gpointer data)
{
    PeerConnectionShared &shared = **static_cast<SharedHolder *>(data);
    auto *stream = shared.remoteStream.get();
    auto sample = GstSamplePtr::adopt(gst_app_sink_pull_sample(sink));
    if (!sample || shared.peerRejected || !stream->wantsFrames() || !stream->reserveFrameDelivery())
        return GST_FLOW_OK;
    QVideoFrame frame = videoFrameFromSample(sample.get());
    QMetaObject::invokeMethod(
        stream, [stream, frame] { stream->publishFrame(frame); }, Qt::QueuedConnection);
    return GST_FLOW_OK;
}

void releaseSampleHolder(gpointer data)
{
    delete static_cast<SharedHolder *>(data);
}

GstElement *audioOutput(const WebRtcSettings &settings)
{
    if (!settings.audioSink.isEmpty()) {
        if (GstElement *sink = gst_element_factory_make(settings.audioSink.toUtf8().constData(), nullptr))
            return sink;
        qWarning().noquote() << "Kestrova: audio sink" << settings.audioSink << "is not available; using the default";
    }
    return gst_element_factory_make("autoaudiosink", nullptr);
}

// Remote media arrived on a new webrtcbin source pad: decode it and hand
// it on, all inside this pipeline.
void onPadAdded(GstElement *webrtc, GstPad *pad, gpointer data)
{
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    SharedHolder shared = holder(data);
    auto caps = GstCapsPtr::adopt(gst_pad_get_current_caps(pad));
    if (!caps)
        caps = GstCapsPtr::adopt(gst_pad_query_caps(pad, nullptr));
    const GstStructure *s = caps && !gst_caps_is_empty(caps.get()) ? gst_caps_get_structure(caps.get(), 0) : nullptr;
    const QString kind = QString::fromUtf8(s ? gst_structure_get_string(s, "media") : "");
    const QString encoding = QString::fromUtf8(s ? gst_structure_get_string(s, "encoding-name") : "");
    auto pipeline = GstElementPtr::adopt(GST_ELEMENT(gst_element_get_parent(webrtc)));
    if (!pipeline)
        return;

    std::vector<GstElement *> chain;
    GstElementPtr decoder = CodecCatalog::createDecoder(encoding);
    if (decoder && kind == QLatin1String("video")) {
        GstElement *filter = gst_element_factory_make("capsfilter", nullptr);
        auto raw = GstCapsPtr::adopt(gst_caps_from_string("video/x-raw,format=I420"));
        g_object_set(filter, "caps", raw.get(), nullptr);
        GstElement *sink = gst_element_factory_make("appsink", nullptr);
        // Show frames the moment they are decoded; hold at most one.
        g_object_set(sink, "sync", FALSE, "max-buffers", 1u, "drop", TRUE, "enable-last-sample", FALSE, nullptr);
        GstAppSinkCallbacks callbacks {};
        callbacks.new_sample = onRemoteVideoSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new SharedHolder(shared), releaseSampleHolder);
        chain = { decoder.get(), filter, sink };
    } else if (decoder && kind == QLatin1String("audio")) {
        chain = { decoder.get(), audioOutput(shared->settings) };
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
    auto sinkPad = GstPadPtr::adopt(gst_element_get_static_pad(chain.front(), "sink"));
    if (gst_pad_link(pad, sinkPad.get()) != GST_PAD_LINK_OK)
        qWarning().noquote() << "Kestrova: could not link received" << kind;

    if (kind != QLatin1String("video") && kind != QLatin1String("audio"))
        return;
    shared->post([shared, kind] {
        auto tracks = shared->remoteStream->tracks();
        if (!shared->remoteStream->hasTrack(kind)) {
            tracks.push_back(MediaTrackInfo { shared->remoteStream->id() + QLatin1Char('-') + kind, kind, true });
            shared->remoteStream->setTracks(tracks);
        }
        if (shared->callbacks.remoteTrack)
            shared->callbacks.remoteTrack(shared->remoteStream);
    });
}

GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR || GST_MESSAGE_TYPE(message) == GST_MESSAGE_WARNING) {
        GError *error = nullptr;
        gchar *debug = nullptr;
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
            gst_message_parse_error(message, &error, &debug);
        else
            gst_message_parse_warning(message, &error, &debug);
        qWarning().noquote() << "Kestrova WebRTC engine"
                             << (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR ? "error:" : "warning:")
                             << (error ? error->message : "") << "from" << GST_OBJECT_NAME(GST_MESSAGE_SRC(message));
        g_clear_error(&error);
        g_free(debug);
    }
    // Nobody pops this bus: read here, then drop, so it never fills up. A
    // dropping sync handler owns the message (and its source's reference).
    gst_message_unref(message);
    return GST_BUS_DROP;
}

} // namespace

PeerConnection::PeerConnection(const WebRtcSettings &settings, Callbacks callbacks)
    : m_shared(std::make_shared<PeerConnectionShared>())
{
    auto &shared = *m_shared;
    shared.context = new QObject;
    shared.settings = settings;
    shared.callbacks = std::move(callbacks);
    shared.remoteStream = std::make_shared<MediaStream>(QStringLiteral("remote"));
    shared.pipeline = sinkObject(gst_pipeline_new(nullptr));
    GstElement *webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (!webrtc) {
        delete std::exchange(shared.context, nullptr);
        throw EngineError(QStringLiteral("The WebRTC engine (webrtcbin) is not installed."));
    }
    shared.webrtc = GstElementPtr::ref(webrtc);
    gst_bin_add(GST_BIN(shared.pipeline.get()), webrtc);

    // max-compat still groups everything in one BUNDLE but gives every media
    // section a real port: libwebrtc rejects bundle-only sections in offers.
    gst_util_set_object_arg(G_OBJECT(webrtc), "bundle-policy", "max-compat");
    g_object_set(webrtc, "latency", guint(settings.jitterBufferMs), nullptr);
    if (!settings.stunServer.isEmpty())
        g_object_set(webrtc, "stun-server", settings.stunServer.toUtf8().constData(), nullptr);

    shared.signals.push_back(connectShared(webrtc, "on-ice-candidate", onIceCandidate, m_shared));
    shared.signals.push_back(connectShared(webrtc, "notify::connection-state", onConnectionState, m_shared));
    shared.signals.push_back(connectShared(webrtc, "pad-added", onPadAdded, m_shared));
    auto bus = GstBusPtr::adopt(gst_element_get_bus(shared.pipeline.get()));
    gst_bus_set_sync_handler(bus.get(), onBusMessage, nullptr, nullptr);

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
    QObject *context = nullptr;
    {
        std::lock_guard lock(m_shared->mutex);
        context = std::exchange(m_shared->context, nullptr);
    }
    for (const auto &sender : m_senders) {
        if (sender->m_track && sender->m_feeding)
            sender->m_track->removeOutput(sender->m_appsrc.get());
        sender->m_feeding = false;
    }
    gst_element_set_state(m_shared->pipeline.get(), GST_STATE_NULL);
    {
        // The gates hold their encoders' pads, whose probes hold the gates.
        std::lock_guard lock(m_shared->mutex);
        for (const auto &gate : m_shared->gates)
            gate->release();
        m_shared->gates.clear();
    }
    auto bus = GstBusPtr::adopt(gst_element_get_bus(m_shared->pipeline.get()));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
    m_shared->signals.clear();
    m_senders.clear();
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

void PeerConnection::watchDtlsTransports()
{
    std::vector<GstObjectPtr<GstWebRTCDTLSTransport>> transports;
    GArray *transceivers = nullptr;
    g_signal_emit_by_name(m_shared->webrtc.get(), "get-transceivers", &transceivers);
    for (guint i = 0; transceivers && i < transceivers->len; ++i) {
        auto *transceiver = g_array_index(transceivers, GstWebRTCRTPTransceiver *, i);
        GstWebRTCRTPReceiver *receiver = nullptr;
        g_object_get(transceiver, "receiver", &receiver, nullptr);
        if (!receiver)
            continue;
        GstWebRTCDTLSTransport *transport = nullptr;
        g_object_get(receiver, "transport", &transport, nullptr);
        gst_object_unref(receiver);
        if (!transport)
            continue;
        auto owned = GstObjectPtr<GstWebRTCDTLSTransport>::adopt(transport);
        const bool known = std::any_of(
            transports.begin(), transports.end(), [&](const auto &seen) { return seen.get() == owned.get(); });
        if (!known)
            transports.push_back(std::move(owned));
    }
    if (transceivers)
        g_array_unref(transceivers);
    std::lock_guard lock(m_shared->mutex);
    m_shared->dtlsTransports = std::move(transports);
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
    if (!transceiver)
        throw EngineError(QStringLiteral("The WebRTC engine refused a %1 transceiver.").arg(kind));
    // Lost video packets are asked for again (NACK) and resent (RTX); for
    // audio, Opus in-band FEC does better than a late resend.
    if (kind == QLatin1String("video"))
        g_object_set(transceiver, "do-nack", TRUE, nullptr);
    gst_object_unref(transceiver);
}

void PeerConnection::ensureOpen() const
{
    if (m_closed)
        throw StateError(QStringLiteral("The WebRTC session is not ready."));
}

namespace {

struct EngineDescription {
    GstWebRTCSessionDescription *description = nullptr;
    ~EngineDescription()
    {
        if (description)
            gst_webrtc_session_description_free(description);
    }
};

GstWebRTCSessionDescription *engineDescription(const SessionDescription &description)
{
    GstWebRTCSDPType type;
    if (description.type == QLatin1String("offer"))
        type = GST_WEBRTC_SDP_TYPE_OFFER;
    else if (description.type == QLatin1String("answer"))
        type = GST_WEBRTC_SDP_TYPE_ANSWER;
    else
        throw EngineError(
            QStringLiteral("The WebRTC engine refused a description of type “%1”.").arg(description.type));
    SdpMessage sdp;
    parseSdp(description.sdp, sdp);
    return gst_webrtc_session_description_new(type, std::exchange(sdp.message, nullptr));
}

} // namespace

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
    if (!offer)
        throw EngineError(QStringLiteral("The WebRTC engine gave no offer."));
    SessionDescription description { sdpText(offer->sdp), QStringLiteral("offer") };
    gst_webrtc_session_description_free(offer);
    co_return description;
}

// webrtcbin writes an H.264 answer without the offer's profile-level-id,
// which a peer reads as the default (baseline, level 1.0) and may then
// refuse to match. The answer repeats the offered value, as it should.
void PeerConnection::restoreProfileLevelIds(GstSDPMessage *answer) const
{
    for (const auto &sender : m_senders) {
        if (!sender->m_codec || sender->m_codec->name != QLatin1String("H264")
            || sender->m_codec->profileLevelId.isEmpty())
            continue;
        const QByteArray prefix = QByteArray::number(sender->m_codec->payloadType) + ' ';
        for (guint m = 0; m < gst_sdp_message_medias_len(answer); ++m) {
            auto *media = const_cast<GstSDPMedia *>(gst_sdp_message_get_media(answer, m));
            for (guint a = 0; a < gst_sdp_media_attributes_len(media); ++a) {
                const GstSDPAttribute *attribute = gst_sdp_media_get_attribute(media, a);
                if (g_strcmp0(attribute->key, "fmtp") != 0 || !attribute->value)
                    continue;
                const QByteArray value(attribute->value);
                if (!value.startsWith(prefix) || value.contains("profile-level-id="))
                    continue;
                const QByteArray fixed = value + ";profile-level-id=" + sender->m_codec->profileLevelId.toLatin1();
                GstSDPAttribute replacement;
                gst_sdp_attribute_set(&replacement, "fmtp", fixed.constData());
                gst_sdp_media_replace_attribute(media, a, &replacement);
            }
        }
    }
}

QCoro::Task<SessionDescription> PeerConnection::createAnswer()
{
    ensureOpen();
    GstStructurePtr reply = co_await emitWithPromise("the answer", "create-answer", nullptr);
    GstWebRTCSessionDescription *answer = nullptr;
    if (reply)
        gst_structure_get(reply.get(), "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &answer, nullptr);
    if (!answer)
        throw EngineError(QStringLiteral("The WebRTC engine gave no answer."));
    restoreProfileLevelIds(answer->sdp);
    SessionDescription description { sdpText(answer->sdp), QStringLiteral("answer") };
    gst_webrtc_session_description_free(answer);
    co_return description;
}

QCoro::Task<> PeerConnection::setLocalDescription(SessionDescription description)
{
    ensureOpen();
    EngineDescription engine { engineDescription(description) };
    co_await emitWithPromise("the local description", "set-local-description", engine.description);
    if (!m_closed) {
        // An offerer's transports exist from here on, before the answer can
        // let the handshake run.
        watchDtlsTransports();
        startFeeding();
    }
}

QCoro::Task<> PeerConnection::setRemoteDescription(SessionDescription description)
{
    ensureOpen();
    EngineDescription engine { engineDescription(description) };
    const bool offer = description.type == QLatin1String("offer");
    if (offer)
        buildPendingSenders(description.sdp);
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->remoteFingerprints = DtlsFingerprint::announcedIn(description.sdp);
    }
    co_await emitWithPromise("the remote description", "set-remote-description", engine.description);
    if (!m_closed)
        watchDtlsTransports();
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
        const bool ready = std::all_of(m_senders.begin(), m_senders.end(), [](const auto &sender) {
            if (!sender->m_feeding)
                return true;
            auto caps = GstCapsPtr::adopt(gst_pad_get_current_caps(sender->m_webrtcPad.get()));
            return caps != nullptr;
        });
        if (ready)
            break;
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(5));
        co_await pause;
    }
}

void PeerConnection::addIceCandidate(
    const QString &candidate, std::optional<int> lineIndex, const std::optional<QString> &mid)
{
    ensureOpen();
    QString text = candidate.trimmed();
    if (text.startsWith(QLatin1String("a=")))
        text.remove(0, 2);
    if (text.isEmpty())
        return; // end of candidates: nothing for the engine to do
    if (!text.startsWith(QLatin1String("candidate:")))
        throw EngineError(QStringLiteral("The WebRTC engine refused the candidate “%1”.").arg(text));

    std::optional<int> mline = lineIndex;
    if (!mline && mid) {
        GstWebRTCSessionDescription *remote = nullptr;
        g_object_get(m_shared->webrtc.get(), "remote-description", &remote, nullptr);
        if (remote) {
            mline = mlineForMid(remote->sdp, *mid);
            gst_webrtc_session_description_free(remote);
        }
    }
    if (!mline || *mline < 0)
        throw EngineError(QStringLiteral("The WebRTC engine refused a candidate for no known media section."));
    g_signal_emit_by_name(m_shared->webrtc.get(), "add-ice-candidate", guint(*mline), text.toUtf8().constData());
}

std::optional<SessionDescription> PeerConnection::localDescription() const
{
    if (m_closed)
        return std::nullopt;
    GstWebRTCSessionDescription *local = nullptr;
    g_object_get(m_shared->webrtc.get(), "local-description", &local, nullptr);
    if (!local)
        return std::nullopt;
    SessionDescription description { sdpText(local->sdp), descriptionType(local->type) };
    gst_webrtc_session_description_free(local);
    return description;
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
        if (sender->m_kind == track->kind() && !sender->m_track) {
            // The transceiver of an earlier track of this kind takes the new one.
            sender->m_track = track;
            if (sender->isBuilt()) {
                if (sender->m_kind == QLatin1String("video"))
                    CodecCatalog::retuneEncoder(sender->m_branch.get(), track->mode());
                startFeeding(*sender);
            }
            return sender;
        }
    }
    auto sender = std::make_shared<RtpSender>(track->kind(), track);
    m_senders.push_back(sender);
    return sender;
}

void PeerConnection::removeTrack(const std::shared_ptr<RtpSender> &sender)
{
    if (sender->m_track && sender->m_feeding)
        sender->m_track->removeOutput(sender->m_appsrc.get());
    sender->m_feeding = false;
    sender->m_track.reset();
}

void PeerConnection::buildPendingSenders(const std::optional<QString> &remoteOfferSdp)
{
    SdpMessage offer;
    if (remoteOfferSdp)
        parseSdp(*remoteOfferSdp, offer);
    std::set<int> taken;
    for (const auto &sender : m_senders) {
        if (sender->isBuilt() && sender->m_transceiver) {
            guint mline = G_MAXUINT;
            g_object_get(sender->m_transceiver.get(), "mlineindex", &mline, nullptr);
            if (mline != G_MAXUINT)
                taken.insert(int(mline));
        }
    }
    for (const auto &sender : m_senders) {
        if (sender->isBuilt() || !sender->m_track)
            continue;
        if (!offer.message) {
            sender->m_codec = CodecCatalog::defaultSendCodec(sender->m_kind, m_shared->settings.videoCodecs);
            if (sender->m_codec)
                buildSender(*sender, -1);
            continue;
        }
        for (guint i = 0; i < gst_sdp_message_medias_len(offer.message); ++i) {
            const GstSDPMedia *media = gst_sdp_message_get_media(offer.message, i);
            if (taken.count(int(i)) || sender->m_kind != QString::fromUtf8(gst_sdp_media_get_media(media)))
                continue;
            // Only a section the offerer will receive can carry what we send.
            if (gst_sdp_media_get_attribute_val(media, "sendonly")
                || gst_sdp_media_get_attribute_val(media, "inactive"))
                continue;
            auto codec = CodecCatalog::chooseFromOffer(media);
            if (!codec)
                continue;
            sender->m_codec = std::move(codec);
            if (buildSender(*sender, int(i)))
                taken.insert(int(i));
            break;
        }
        if (!sender->isBuilt()) {
            qWarning().noquote() << "Kestrova: the offer has no" << sender->m_kind
                                 << "section with a codec we can send; that track stays local";
        }
    }
}

bool PeerConnection::buildSender(RtpSender &sender, int)
{
    const bool video = sender.m_kind == QLatin1String("video");
    GstElementPtr encoder = CodecCatalog::createEncoder(*sender.m_codec, sender.m_track->mode());
    if (!encoder) {
        qWarning().noquote() << "Kestrova: no encoder for" << sender.m_codec->name;
        return false;
    }
    GstElement *appsrc = gst_element_factory_make("appsrc", nullptr);
    GstElement *queue = gst_element_factory_make("queue", nullptr);
    // Live input, stamped on entry; never more than the newest frame waits
    // before the encoder (older ones are dropped, not queued).
    g_object_set(appsrc, "is-live", TRUE, "do-timestamp", TRUE, "format", GST_FORMAT_TIME, "max-buffers",
        guint64(video ? 1 : 4), nullptr);
    gst_util_set_object_arg(G_OBJECT(appsrc), "leaky-type", "downstream");
    g_object_set(queue, "max-size-buffers", guint(video ? 1 : 0), "max-size-bytes", 0u, "max-size-time",
        guint64(video ? 0 : 100 * GST_MSECOND), nullptr);
    gst_util_set_object_arg(G_OBJECT(queue), "leaky", "downstream");

    GstBin *pipeline = GST_BIN(m_shared->pipeline.get());
    gst_bin_add_many(pipeline, appsrc, queue, encoder.get(), nullptr);
    gst_element_link_many(appsrc, queue, encoder.get(), nullptr);

    GstPadTemplate *templ
        = gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(m_shared->webrtc.get()), "sink_%u");
    auto pad
        = GstPadPtr::adopt(gst_element_request_pad(m_shared->webrtc.get(), templ, nullptr, sender.m_codec->caps.get()));
    if (!pad) {
        qWarning().noquote() << "Kestrova: the WebRTC engine gave no send pad for" << sender.m_kind;
        return false;
    }
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_object_get(pad.get(), "transceiver", &transceiver, nullptr);
    if (transceiver) {
        g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, "codec-preferences",
            sender.m_codec->caps.get(), nullptr);
        if (video)
            g_object_set(transceiver, "do-nack", TRUE, nullptr);
        sender.m_transceiver = GstObjectPtr<GstWebRTCRTPTransceiver>::adopt(transceiver);
    }
    if (GstElement *inner = CodecCatalog::encoderIn(encoder.get())) {
        auto encoded = GstPadPtr::adopt(gst_element_get_static_pad(inner, "src"));
        auto gate = std::make_shared<SendGate>(video, encoded.get());
        SendGate::install(gate, pad.get());
        std::lock_guard lock(m_shared->mutex);
        m_shared->gates.push_back(gate);
        if (m_shared->linkUp)
            gate->openLink();
    }
    auto encoderSrc = GstPadPtr::adopt(gst_element_get_static_pad(encoder.get(), "src"));
    if (gst_pad_link(encoderSrc.get(), pad.get()) != GST_PAD_LINK_OK)
        qWarning().noquote() << "Kestrova: could not link the" << sender.m_kind << "sender";
    gst_element_sync_state_with_parent(encoder.get());
    gst_element_sync_state_with_parent(queue);
    gst_element_sync_state_with_parent(appsrc);

    sender.m_appsrc = GstElementPtr::ref(appsrc);
    sender.m_queue = GstElementPtr::ref(queue);
    sender.m_branch = std::move(encoder);
    sender.m_webrtcPad = std::move(pad);
    return true;
}

void PeerConnection::startFeeding()
{
    for (const auto &sender : m_senders)
        startFeeding(*sender);
}

void PeerConnection::startFeeding(RtpSender &sender)
{
    if (sender.isBuilt() && sender.m_track && !sender.m_feeding) {
        sender.m_track->addOutput(sender.m_appsrc.get());
        sender.m_feeding = true;
    }
}
