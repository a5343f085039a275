// SPDX-License-Identifier: MIT
#include "data/services/webrtc/gst_webrtc_service.h"

#include "data/platform/camera_devices.h"
#include "data/platform/device_camera_controls.h"
#include "data/platform/gst/test_camera_controls.h"
#include "data/services/webrtc/capture_track.h"
#include "data/services/webrtc/engine_warmup.h"
#include "data/services/webrtc/ice_gathering_wait.h"
#include "data/services/webrtc/ice_tunnel_route.h"
#include "data/services/webrtc/local_media_stream.h"
#include "data/services/webrtc/peer_connection.h"
#include "data/services/webrtc/peer_listener.h"
#include "data/services/webrtc/rtp_sender.h"
#include "domain/errors/engine_error.h"
#include "domain/errors/state_error.h"
#include "domain/models/camera_quality_profile.h"

#include <QDebug>
#include <QPointer>
#include <QUuid>

#include <gst/gst.h>

#include <algorithm>
#include <chrono>

namespace {
// Runs a WebRTC session from one peer connection and one local capture stream. createPeer replaces
// the peer; makeOffer, acceptOffer, acceptAnswer and addCandidate need it and throw a StateError
// without one. The first two return their description after a wait for ICE candidates. openCamera
// replaces the local stream, and addLocalTracks joins the two, so it does nothing until both
// exist. The cached senders belong to the current peer and are dropped with it.
constexpr auto kGatheringDeadline = std::chrono::seconds(3);
constexpr auto kGatheringPoll = std::chrono::milliseconds(50);

const QString &notReady()
{
    static const QString text = QStringLiteral("The WebRTC session is not ready.");
    return text;
}
} // namespace

GstWebRtcService::GstWebRtcService(WebRtcSettings settings, QObject *parent)
    : QObject(parent), m_settings(std::move(settings))
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    // Held as a member because its destructor joins the warm-up threads, so the service cannot
    // finish being destroyed while they run.
    m_warmup = std::make_unique<EngineWarmup>();
}

// Follows the order of close() without its coroutines, since a destructor cannot await: the peer
// first, then its senders, then the capture stream. Each member is emptied before its object is
// shut down.
GstWebRtcService::~GstWebRtcService()
{
    // Synchronous teardown: nothing of the engine may outlive the service.
    if (auto peer = std::exchange(m_peer, nullptr))
        peer->close();
    m_audioSender.reset();
    m_videoSender.reset();
    if (auto stream = std::exchange(m_localStream, nullptr))
        stream->stop();
}

PeerConnection &GstWebRtcService::requirePeer()
{
    if (!m_peer)
        throw StateError(notReady());
    return *m_peer;
}

quint16 GstWebRtcService::routeThroughTunnel(quint16 first, int count)
{
    const std::optional<quint16> port = IceTunnelRoute::freePort(first, count);
    if (!port)
        throw EngineError(QStringLiteral("No loopback port from %1 to %2 is free for the USB tunnel's media.")
                              .arg(first)
                              .arg(first + count - 1));
    // createPeer hands m_settings to the new peer, so the port has to be chosen before that call.
    m_settings.tunnelPort = port;
    return *port;
}

QCoro::Task<> GstWebRtcService::createPeer(PeerListener &listener)
{
    // The old peer closes while m_listener still names the previous listener, so what it reports
    // during the close does not reach the new one.
    co_await closePeer();
    m_listener = &listener;
    // Through the member, so a forgotten listener hears nothing more.
    PeerConnection::Callbacks callbacks;
    // An empty candidate text marks the end of gathering and holds no address, so it is not passed
    // on.
    callbacks.candidate = [this](const IceCandidate &candidate) {
        if (m_listener && !candidate.candidate.isEmpty())
            m_listener->onLocalCandidate(candidate);
    };
    callbacks.remoteTrack = [this](const MediaStreamPtr &stream) {
        if (m_listener && stream)
            m_listener->onRemoteStream(stream);
    };
    callbacks.state = [this](PeerConnectionState state) {
        if (m_listener)
            m_listener->onPeerConnectionState(state);
    };
    m_peer = std::make_shared<PeerConnection>(m_settings, std::move(callbacks));
}

std::shared_ptr<CameraControlSet> GstWebRtcService::cameraControls() const
{
    return m_localStream ? m_cameraControls : nullptr;
}

namespace {

// The synthetic camera's controls, or the real camera's own where the
// platform reaches them (a V4L2 camera's on Linux); none otherwise.
std::shared_ptr<CameraControlSet> controlsOf(const CaptureDevice &camera)
{
    if (camera.isTest())
        return TestCameraControls::forCamera(camera.testIndex);
    return openDeviceCameraControls(camera);
}

} // namespace

void GstWebRtcService::forgetListener(const PeerListener &listener)
{
    // Comparing addresses lets a listener that createPeer has already replaced sign off late
    // without silencing its successor.
    if (m_listener == &listener)
        m_listener = nullptr;
}

// Adds a transceiver just for the kinds the peer lacks: one that lists video alone gains audio and
// no second video.
void GstWebRtcService::ensureReceiveTransceivers(PeerConnection &peer)
{
    const auto kinds = peer.transceiverKinds();
    const bool none = kinds.empty();
    const auto has
        = [&](const char *kind) { return std::find(kinds.begin(), kinds.end(), QLatin1String(kind)) != kinds.end(); };
    if (none || !has("video"))
        peer.addReceiveTransceiver(QStringLiteral("video"));
    if (none || !has("audio"))
        peer.addReceiveTransceiver(QStringLiteral("audio"));
}

QCoro::Task<SessionDescription> GstWebRtcService::makeOffer()
{
    requirePeer();
    // This copy keeps the peer alive across the awaits below, even if closePeer empties m_peer
    // meanwhile.
    std::shared_ptr<PeerConnection> peer = m_peer;
    ensureReceiveTransceivers(*peer);
    // webrtcbin has no OfferToReceive* constraints: the receive-only
    // transceivers above are what make the offer ask for video and audio.
    SessionDescription offer = co_await peer->createOffer();
    // Applying the local description is what starts ICE gathering, so the wait for candidates has
    // to follow it.
    co_await peer->setLocalDescription(offer);
    SessionDescription gathered = co_await descriptionWithGatheredCandidates(peer, offer);
    co_return gathered;
}

QCoro::Task<SessionDescription> GstWebRtcService::acceptOffer(QString sdp)
{
    requirePeer();
    std::shared_ptr<PeerConnection> peer = m_peer;
    // No temporaries inside co_await expressions: GCC 12 may destroy them twice.
    SessionDescription remote { sdp, QStringLiteral("offer") };
    // The remote offer must be in place first, because the answer is built from its media
    // sections.
    co_await peer->setRemoteDescription(remote);
    SessionDescription answer = co_await peer->createAnswer();
    co_await peer->setLocalDescription(answer);
    SessionDescription gathered = co_await descriptionWithGatheredCandidates(peer, answer);
    co_return gathered;
}

// The answer has to belong to an offer this same peer made and applied through makeOffer.
QCoro::Task<> GstWebRtcService::acceptAnswer(QString sdp)
{
    requirePeer();
    std::shared_ptr<PeerConnection> peer = m_peer;
    SessionDescription remote { sdp, QStringLiteral("answer") };
    co_await peer->setRemoteDescription(remote);
}

QCoro::Task<> GstWebRtcService::addCandidate(
    QString candidate, std::optional<int> lineIndex, std::optional<QString> mid)
{
    requirePeer().addIceCandidate(candidate, lineIndex, mid);
    // Makes this a coroutine, so a StateError from requirePeer surfaces when the task is awaited
    // and not at the call.
    co_return;
}

QCoro::Task<SessionDescription> GstWebRtcService::descriptionWithGatheredCandidates(
    std::shared_ptr<PeerConnection> peer, SessionDescription description)
{
    IceGatheringWait wait;
    wait.readLocalDescription = [peer] { return peer->localDescription(); };
    // A closed peer counts as complete, since it will gather nothing more and waiting for it would
    // be pointless. The lambdas hold their own reference to the peer.
    wait.gatheringComplete = [peer] { return peer->isClosed() || peer->iceGatheringComplete(); };
    wait.deadline = kGatheringDeadline;
    wait.poll = kGatheringPoll;
    SessionDescription gathered = co_await wait.run(description);
    co_return gathered;
}

QCoro::Task<MediaStreamPtr> GstWebRtcService::openCamera(
    bool audio, const CameraQualityProfile &profile, bool frontCamera)
{
    co_await closeLocalStream();
    // Turns null if the service is destroyed during an await below.
    QPointer<GstWebRtcService> self(this);
    // A close (or another open) while the devices start wins over this open.
    const quint64 generation = ++m_localStreamGeneration;

    const auto cameras = CameraDevices::cameras();
    if (cameras.empty())
        throw EngineError(QStringLiteral("No camera is available."));
    // The list is known not to be empty here. The chosen index is stored with the stream, where
    // switchCamera starts from it.
    const std::size_t index = CameraDevices::indexForFacing(cameras.size(), frontCamera);
    const VideoMode mode { profile.width, profile.height, profile.frameRate };

    auto stream = std::make_shared<MediaStream>(QUuid::createUuid().toString(QUuid::WithoutBraces));
    std::vector<std::shared_ptr<CaptureTrack>> tracks;
    CaptureDevice camera = cameras[index];
    std::shared_ptr<CaptureTrack> video = co_await CaptureTrack::open(camera, mode, stream);
    tracks.push_back(std::move(video));
    if (audio) {
        const auto microphones = CameraDevices::microphones();
        if (microphones.empty()) {
            qWarning().noquote() << "Kestrova: no microphone found; the camera sends video only";
        } else {
            CaptureDevice microphone = microphones.front();
            // Left null: the stream goes to the video capture alone.
            std::shared_ptr<MediaStream> noPreview;
            std::shared_ptr<CaptureTrack> sound = co_await CaptureTrack::open(microphone, mode, noPreview);
            tracks.push_back(std::move(sound));
        }
    }
    // self is tested first because the counter is a member of the service, which may be gone. If
    // this open holds generation 6 and a close raises the counter to 7, the tracks just opened are
    // stopped here; they are locals, so this works without the service.
    if (!self || m_localStreamGeneration != generation) {
        for (const auto &track : tracks)
            track->stop();
        throw StateError(QStringLiteral("The camera was closed while it opened."));
    }

    std::vector<MediaTrackInfo> info;
    for (const auto &track : tracks)
        info.push_back(MediaTrackInfo { track->id(), track->kind(), true });
    stream->setTracks(std::move(info));
    // Known as it opens, so a control request never lists the devices again.
    m_cameraControls = controlsOf(camera);
    // closeLocalStream emptied the slot at the start, and a later open would have changed the
    // generation, so a previous stream is not expected; one that is found is still stopped.
    if (auto previous
        = std::exchange(m_localStream, std::make_shared<LocalMediaStream>(stream, std::move(tracks), index)))
        previous->stop();
    co_return stream;
}

void GstWebRtcService::cacheExistingSenders(PeerConnection &peer)
{
    for (const auto &sender : peer.senders()) {
        // A sender without a track sends nothing and is left out, so addLocalTracks can add a
        // track for that kind. The first sender of a kind wins.
        if (!sender->track())
            continue;
        if (sender->kind() == QLatin1String("audio") && !m_audioSender)
            m_audioSender = sender;
        else if (sender->kind() == QLatin1String("video") && !m_videoSender)
            m_videoSender = sender;
    }
}

QCoro::Task<> GstWebRtcService::addLocalTracks()
{
    if (!m_peer || !m_localStream)
        co_return;
    // Fills the cache from the peer first, so the loop adds tracks just for kinds that have no
    // sender yet and a repeated call adds no duplicates.
    cacheExistingSenders(*m_peer);
    for (const auto &track : m_localStream->tracks()) {
        if (track->kind() == QLatin1String("video") && !m_videoSender)
            m_videoSender = m_peer->addTrack(track);
        else if (track->kind() == QLatin1String("audio") && !m_audioSender)
            m_audioSender = m_peer->addTrack(track);
    }
}

QCoro::Task<> GstWebRtcService::removeLocalTracks()
{
    if (!m_peer)
        co_return;
    // Iterates over a copy of the list, so removeTrack cannot disturb the loop. The capture stream
    // itself keeps running.
    const auto senders = m_peer->senders();
    for (const auto &sender : senders) {
        if (sender->track() && (sender->kind() == QLatin1String("audio") || sender->kind() == QLatin1String("video")))
            m_peer->removeTrack(sender);
    }
    m_audioSender.reset();
    m_videoSender.reset();
}

QCoro::Task<> GstWebRtcService::switchCamera()
{
    if (!m_localStream)
        co_return;
    std::shared_ptr<LocalMediaStream> local = m_localStream;
    std::shared_ptr<CaptureTrack> video = local->firstTrack(QStringLiteral("video"));
    if (!video)
        co_return;
    const auto cameras = CameraDevices::cameras();
    const std::size_t next = CameraDevices::nextIndex(cameras.size(), local->cameraIndex());
    if (cameras.size() < 2 || next == local->cameraIndex())
        co_return; // one camera: nothing to switch to
    CaptureDevice nextCamera = cameras[next];
    // The device changes under the same track, so the sender on the peer is not touched here.
    co_await video->replaceDevice(nextCamera);
    // Index and controls follow once the replacement has succeeded; if it throws, both still
    // describe the old camera.
    local->setCameraIndex(next);
    m_cameraControls = controlsOf(nextCamera);
}

QCoro::Task<> GstWebRtcService::setMicrophoneEnabled(bool enabled)
{
    if (!m_localStream)
        co_return;
    // The switch is made twice, on the capture tracks and in the stream's own track list, so that
    // both agree. Video is left alone.
    for (const auto &track : m_localStream->tracks()) {
        if (track->kind() == QLatin1String("audio"))
            track->setEnabled(enabled);
    }
    if (m_localStream->stream()->hasTrack(QStringLiteral("audio")))
        m_localStream->stream()->setTracksEnabled(QStringLiteral("audio"), enabled);
}

QCoro::Task<> GstWebRtcService::closeLocalStream()
{
    // Emptied first, so a call that starts during the teardown finds nothing.
    std::shared_ptr<LocalMediaStream> stream = std::exchange(m_localStream, nullptr);
    // A real camera's control set holds its device node open: let it go too.
    m_cameraControls.reset();
    // An openCamera still waiting for its devices sees the changed number, stops its tracks and
    // throws.
    ++m_localStreamGeneration;
    if (stream)
        stream->stop();
    co_return;
}

QCoro::Task<> GstWebRtcService::closePeer()
{
    // m_peer is empty before the peer closes, so code running during the close finds none and a
    // second call does nothing.
    std::shared_ptr<PeerConnection> peer = std::exchange(m_peer, nullptr);
    // Senders left over from this peer would make addLocalTracks skip their kinds on the next one.
    m_audioSender.reset();
    m_videoSender.reset();
    if (peer)
        peer->close();
    co_return;
}

QCoro::Task<> GstWebRtcService::close()
{
    // The peer goes first, so it is closed before the tracks it sends are stopped.
    co_await closePeer();
    co_await closeLocalStream();
}

SendRateStatus GstWebRtcService::sendRateStatus() const
{
    return m_peer ? m_peer->sendRateStatus() : SendRateStatus {};
}

ReceiveRepairStatus GstWebRtcService::receiveRepairStatus() const
{
    return m_peer ? m_peer->receiveRepairStatus() : ReceiveRepairStatus {};
}

bool GstWebRtcService::hasPeer() const
{
    return m_peer != nullptr;
}

MediaStreamPtr GstWebRtcService::localStream() const
{
    return m_localStream ? m_localStream->stream() : nullptr;
}
