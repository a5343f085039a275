// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/webrtc/receive_repair_status.h"
#include "data/services/webrtc/send_rate_status.h"
#include "data/services/webrtc/webrtc_service.h"
#include "data/services/webrtc/webrtc_settings.h"

#include <QObject>

#include <memory>

class EngineWarmup;
class PeerConnection;
class LocalMediaStream;
class RtpSender;

// The WebRTC link on GStreamer's webrtcbin. Engine events arrive on GStreamer
// threads; they are forwarded to the main thread and reach the peer's
// listener there.
class GstWebRtcService : public QObject, public WebRtcService {
    Q_OBJECT

public:
    explicit GstWebRtcService(WebRtcSettings settings = WebRtcSettings::fromEnvironment(), QObject *parent = nullptr);
    ~GstWebRtcService() override;

    quint16 routeThroughTunnel(quint16 first, int count) override;
    void routeOverNetwork() override { m_settings.tunnelPort.reset(); }
    QCoro::Task<> createPeer(PeerListener &listener) override;
    void forgetListener(const PeerListener &listener) override;
    std::shared_ptr<CameraControlSet> cameraControls() const override;
    QCoro::Task<SessionDescription> makeOffer() override;
    QCoro::Task<SessionDescription> acceptOffer(QString sdp) override;
    QCoro::Task<> acceptAnswer(QString sdp) override;
    QCoro::Task<> addCandidate(QString candidate, std::optional<int> lineIndex, std::optional<QString> mid) override;

    QCoro::Task<MediaStreamPtr> openCamera(bool audio, const CameraQualityProfile &profile, bool frontCamera) override;
    QCoro::Task<> addLocalTracks() override;
    QCoro::Task<> removeLocalTracks() override;
    QCoro::Task<> switchCamera() override;
    QCoro::Task<> setMicrophoneEnabled(bool enabled) override;
    QCoro::Task<> close() override;

    // The halves of `close`.
    QCoro::Task<> closeLocalStream();
    QCoro::Task<> closePeer();

    bool hasPeer() const;
    // The camera's rate adaptation on the current peer; empty without one.
    SendRateStatus sendRateStatus() const;
    // How the receiver repairs lost video on the current peer; empty without one.
    ReceiveRepairStatus receiveRepairStatus() const;
    MediaStreamPtr localStream() const;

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
    // The open camera's controls, when it has any this program can change.
    std::shared_ptr<CameraControlSet> m_cameraControls;
    // Whom the current peer's reports reach; none once forgotten.
    PeerListener *m_listener = nullptr;
    std::shared_ptr<LocalMediaStream> m_localStream;
    quint64 m_localStreamGeneration = 0;
    std::shared_ptr<RtpSender> m_audioSender;
    std::shared_ptr<RtpSender> m_videoSender;
};
