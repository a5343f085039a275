// SPDX-License-Identifier: MIT
#pragma once

#include "application/picture_stall_listener.h"
#include "application/sessions/link_session.h"
#include "domain/models/camera_control.h"
#include "domain/models/camera_page_link.h"
#include "domain/models/link_transport.h"
#include "domain/models/remembered_camera.h"
#include "domain/models/usb_device.h"

#include <QList>

#include <memory>

class CameraControlPacer;
class ClockTimer;
struct RememberMeMessage;
class Completer;
class PictureStallWatch;

// A receiver's session on one transport: over Wi-Fi it hosts the signalling
// server with a fresh token and serves the camera page; over USB the phone's
// browser is the camera, reached through ADB's tunnels from the phone's
// loopback to ours. It makes the offer to a camera that joins and asks it
// for another quality.
class ReceiverSession : public LinkSession, private PictureStallListener {
public:
    ReceiverSession(LinkTransport transport, SessionContext &context, SessionListener &listener);
    ~ReceiverSession() override;

    LinkTransport transport() const { return m_transport; }
    // The camera page's address for a phone's browser, while one is served.
    const std::optional<CameraPageLink> &cameraPageLink() const { return m_cameraPageLink; }

    // Opens the link with `token`; a failure is the session's state, never
    // thrown.
    QCoro::Task<> start(QString token);
    // Completes when `start` has ended, or the session is gone before it
    // began; a second start of the same receiver waits on it.
    std::shared_ptr<Completer> started() const { return m_started; }
    // Asks the camera for another quality. Over USB too: the camera is the
    // phone's browser, which hears it on the signalling the tunnel carries.
    void askForQuality(const QString &qualityId);

    // The camera's controls as it last listed them, with the values its
    // answers have reported since.
    const CameraControls &cameraControls() const { return m_cameraControls; }
    // The camera's latest answer, and how many have come: a reader tells a
    // new one by the count.
    const std::optional<CameraControlAnswer> &lastCameraControlAnswer() const { return m_lastAnswer; }
    quint64 cameraControlAnswerCount() const { return m_answerCount; }
    // Asks the camera to change a control, fitted by the rules first (and
    // paced); answers why not when the rules refuse it, and sends nothing.
    QString askForCameraControl(const CameraControlRequest &request);

    // The remembered camera on the link: one that came back without a code,
    // or one remembered during this session.
    const std::optional<RememberedCamera> &rememberedCamera() const { return m_rememberedCamera; }

    // Live with a stream whose picture stopped arriving a while ago (the
    // status still says live: the session is). Clears with the next frame.
    bool pictureStalled() const;

    // The phone list changed (the controller has taken it already).
    void onPhonesChanged(const QList<UsbDevicePtr> &devices, const QString &problem);
    // The native USB half reports its stream up, or ended.
    void onNativeStreamConnected();
    void onNativeStreamEnded(const QString &message);

    // A receiver that stands where a running one would has no start to wait for.
    void standAt(LinkStatus status, std::optional<PairingInfo> pairing) override;
    // And lists the controls its camera would have announced.
    void standWithCameraControls(CameraControls controls);

protected:
    void notify() override;
    LinkStatus liveStatus() const override;
    void onSignalingPeerConnected() override;
    void onSignalingPeerDisconnected() override;
    QCoro::Task<> takeUp(const SignalingMessage &message) override;

private:
    // Watches the received picture exactly while live with a stream.
    void followPicture();
    void onPictureStallChanged() override;

    QCoro::Task<> open(QString token);
    QCoro::Task<> startWifi(QString token);
    QCoro::Task<> beginNegotiation();

    // Remembering (receiver_session_remembering.cpp).
    void noteAdmittedCamera();
    void offerToRemember();
    QCoro::Task<> rememberCamera(RememberMeMessage message);
    // While live with a remembered camera, a forget (here or by another
    // process) ends the session.
    void watchForForgetting();
    void onCameraForgotten(const QString &id);

    // USB.
    QCoro::Task<> startUsb(QString token);
    QCoro::Task<> openUsbLink(UsbDevicePtr phone, QString token);
    // The phone to receive from among those plugged in: the chosen one while
    // it is there, else the first.
    UsbDevicePtr pluggedInPhone() const;
    // The cable was pulled (or the phone stopped trusting this computer):
    // the link ends, and the receiver waits for the phone to come back.
    void onPhoneGone(const QString &problem);
    QCoro::Task<> tellPageFromCable();

    const LinkTransport m_transport;
    std::unique_ptr<PictureStallWatch> m_pictureWatch;
    CameraControls m_cameraControls;
    std::optional<CameraControlAnswer> m_lastAnswer;
    quint64 m_answerCount = 0;
    std::unique_ptr<CameraControlPacer> m_controlPacer;
    // Shared: whoever waits keeps it, should the session go meanwhile.
    std::shared_ptr<Completer> m_started;
    std::optional<CameraPageLink> m_cameraPageLink;
    // A USB receiver whose phone is not plugged in waits for one; from then
    // on this session opens no link again. A fresh one starts by itself when
    // the phone comes back if the phone had been connecting or live (or none
    // was there at the start).
    bool m_phoneAway = false;
    bool m_resumeWhenPlugged = false;
    std::optional<RememberedCamera> m_rememberedCamera;
    bool m_offeredToRemember = false;
    std::unique_ptr<ClockTimer> m_forgetWatch;
};
