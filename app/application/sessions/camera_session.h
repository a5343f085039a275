// SPDX-License-Identifier: MIT
#pragma once

#include "application/sessions/link_session.h"
#include "data/services/signaling/signaling_message.h"
#include "domain/models/remembered_receiver.h"

#include <exception>

class CameraQualityProfile;
class MediaStream;

// A camera's session with one receiver: the checks before the camera opens,
// the camera with its fall back to lower profiles, joining the receiver and
// answering it, and changes while live (quality, camera, microphone).
class CameraSession : public LinkSession {
public:
    CameraSession(std::optional<PairingInfo> pairing, SessionContext &context, SessionListener &listener);

    // Opens the camera and joins; a failure is the session's state, never
    // thrown. A failed start lets go of the link and keeps the pairing while
    // its one-time code is unspent, for a retry.
    QCoro::Task<> start();
    // Whether the link admitted this camera once, so its code is spent.
    bool isPairingSpent() const { return m_pairingSpent; }
    // A retry with a spent code: the receiver has a new one to scan.
    void refuseSpentRetry();

    // A new quality; a live camera reopens at it. Throws when it could not,
    // after saying so in the state (`QualityKeptError` leaves it live at the
    // quality it had).
    QCoro::Task<> setQuality(QString id);
    // The settings changed already; a USB camera restarts its stream with them.
    QCoro::Task<> applyCameraChoice();
    QCoro::Task<> applyMicrophoneChoice();
    // Opens a failed USB stream again.
    QCoro::Task<> reopenUsb();
    void onUsbStreamFailed(const QString &message);

protected:
    LinkStatus liveStatus() const override;
    // Once live, the receiver hears which controls this camera has.
    void onPeerConnectionState(PeerConnectionState state) override;
    QCoro::Task<> takeUp(const SignalingMessage &order) override;
    void onSignalingPeerDisconnected() override;

private:
    // Tells the receiver the camera's controls, when it has any.
    void announceControls();
    // Fits a receiver's request by the rules, applies it and answers.
    void answerControlRequest(const CameraControlRequest &request);
    // Remembering (camera_session_remembering.cpp): the receiver's offer is
    // taken with this camera's key for it, kept once the receiver answers.
    QCoro::Task<> takeRememberOffer(RememberOfferMessage offer);
    QCoro::Task<> keepRememberedReceiver(RememberedMessage answer);

    QCoro::Task<> run();
    QCoro::Task<std::shared_ptr<MediaStream>> openWebRtcCameraWithFallback(const CameraQualityProfile &profile);
    QCoro::Task<> startUsbSenderWithFallback();
    QCoro::Task<> applyNewestLiveQuality();
    QCoro::Task<> changeLiveWifiQuality(const CameraQualityProfile &profile);

    bool m_pairingSpent = false;
    // The offer answered, with the key it was answered with.
    std::optional<RememberedReceiver> m_rememberOffer;
    // Live quality changes run one at a time; requests that arrive meanwhile
    // only leave the newest wish behind, which the running change takes up
    // when it ends. Counting them tells a change that it was superseded.
    QString m_wantedLiveQuality;
    quint64 m_liveQualityRequests = 0;
    bool m_liveQualityChanging = false;
    // The quality the camera last opened at: where a failed change goes back to.
    QString m_openedQuality;
};
