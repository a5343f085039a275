// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/webrtc/ice_candidate.h"
#include "data/services/webrtc/media_stream.h"
#include "data/services/webrtc/peer_connection_state.h"
#include "data/services/webrtc/session_description.h"
#include "data/services/webrtc/webrtc_settings.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class CameraQualityProfile;
class EngineWarmup;
class PeerConnection;
class PeerListener;
class LocalMediaStream;
class RtpSender;

// The WebRTC link of the Wi-Fi transport: one peer connection at a time, the
// offer/answer steps with a short bounded wait for ICE candidates, remote
// candidates, and the camera side's local camera and microphone. It knows
// nothing of sessions: the controller decides when each step runs.
//
// Engine events arrive on GStreamer threads; they are forwarded to the main
// thread and reach the peer's listener there. Operations are virtual so the
// controller's tests can stand in for the engine.
class WebRtcService : public QObject {
    Q_OBJECT

public:
    explicit WebRtcService(WebRtcSettings settings = WebRtcSettings::fromEnvironment(), QObject *parent = nullptr);
    ~WebRtcService() override;

    // Closes the previous peer first. `listener` hears of the new peer until
    // it is closed, and must outlive it.
    virtual QCoro::Task<> createPeer(PeerListener &listener);
    // Receiver side: receive-only video then audio, offer, bounded ICE wait.
    virtual QCoro::Task<SessionDescription> makeOffer();
    virtual QCoro::Task<SessionDescription> acceptOffer(QString sdp);
    virtual QCoro::Task<> acceptAnswer(QString sdp);
    virtual QCoro::Task<> addCandidate(QString candidate, std::optional<int> lineIndex, std::optional<QString> mid);

    // Camera side. A device that cannot deliver the profile's size and rate
    // refuses with an EngineError, so the caller can walk down the profiles.
    virtual QCoro::Task<MediaStreamPtr> openCamera(bool audio, const CameraQualityProfile &profile, bool frontCamera);
    virtual QCoro::Task<> addLocalTracks();
    virtual QCoro::Task<> removeLocalTracks();
    virtual QCoro::Task<> switchCamera();
    virtual QCoro::Task<> setMicrophoneEnabled(bool enabled);

    virtual QCoro::Task<> closeLocalStream();
    virtual QCoro::Task<> closePeer();
    virtual QCoro::Task<> close();

    virtual bool hasPeer() const;
    virtual MediaStreamPtr localStream() const;

    const WebRtcSettings &settings() const { return m_settings; }

private:
    PeerConnection &requirePeer();
    QCoro::Task<SessionDescription> descriptionWithGatheredCandidates(
        std::shared_ptr<PeerConnection> peer, SessionDescription description);
    void ensureReceiveTransceivers(PeerConnection &peer);
    void cacheExistingSenders(PeerConnection &peer);

    WebRtcSettings m_settings;
    std::unique_ptr<EngineWarmup> m_warmup;
    std::shared_ptr<PeerConnection> m_peer;
    std::shared_ptr<LocalMediaStream> m_localStream;
    quint64 m_localStreamGeneration = 0;
    std::shared_ptr<RtpSender> m_audioSender;
    std::shared_ptr<RtpSender> m_videoSender;
};
