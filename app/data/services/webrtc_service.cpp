// SPDX-License-Identifier: MIT
#include "data/services/webrtc_service.h"

#include "domain/errors/engine_error.h"
#include "domain/errors/state_error.h"

WebRtcService::WebRtcService(WebRtcSettings settings, QObject *parent)
    : QObject(parent), m_settings(std::move(settings))
{
}

WebRtcService::~WebRtcService() = default;

QCoro::Task<> WebRtcService::createPeer(CandidateCallback, RemoteStreamCallback, ConnectionStateCallback)
{
    co_await closePeer();
    throw EngineError(QStringLiteral("The WebRTC engine is not available."));
}

PeerConnection &WebRtcService::requirePeer()
{
    if (!m_peer)
        throw StateError(QStringLiteral("The WebRTC session is not ready."));
    return *m_peer;
}

QCoro::Task<SessionDescription> WebRtcService::makeOffer()
{
    requirePeer();
    co_return SessionDescription {};
}

QCoro::Task<SessionDescription> WebRtcService::acceptOffer(QString)
{
    requirePeer();
    co_return SessionDescription {};
}

QCoro::Task<> WebRtcService::acceptAnswer(QString)
{
    requirePeer();
    co_return;
}

QCoro::Task<> WebRtcService::addCandidate(QString, std::optional<int>, std::optional<QString>)
{
    requirePeer();
    co_return;
}

QCoro::Task<MediaStreamPtr> WebRtcService::openCamera(bool, const CameraQualityProfile &, bool)
{
    co_await closeLocalStream();
    throw EngineError(QStringLiteral("No camera is available."));
}

QCoro::Task<> WebRtcService::addLocalTracks()
{
    co_return;
}
QCoro::Task<> WebRtcService::removeLocalTracks()
{
    co_return;
}
QCoro::Task<> WebRtcService::switchCamera()
{
    co_return;
}
QCoro::Task<> WebRtcService::setMicrophoneEnabled(bool)
{
    co_return;
}

QCoro::Task<> WebRtcService::closeLocalStream()
{
    m_localStream.reset();
    co_return;
}

QCoro::Task<> WebRtcService::closePeer()
{
    m_peer.reset();
    m_audioSender.reset();
    m_videoSender.reset();
    co_return;
}

QCoro::Task<> WebRtcService::close()
{
    co_await closePeer();
    co_await closeLocalStream();
}

bool WebRtcService::hasPeer() const
{
    return m_peer != nullptr;
}
MediaStreamPtr WebRtcService::localStream() const
{
    return nullptr;
}

QCoro::Task<SessionDescription> WebRtcService::descriptionWithGatheredCandidates(
    std::shared_ptr<PeerConnection>, SessionDescription description)
{
    co_return description;
}

void WebRtcService::ensureReceiveTransceivers(PeerConnection &)
{
}
void WebRtcService::cacheExistingSenders(PeerConnection &)
{
}
