// SPDX-License-Identifier: MIT
#pragma once

#include "application/network_device_choice.h"
#include "application/peer_session_listener.h"
#include "application/picture_stall_listener.h"
#include "application/quality_choice.h"
#include "application/receiver_display_listener.h"
#include "application/session_services.h"
#include "application/session_settings_listener.h"
#include "data/services/signaling/signaling_listener.h"
#include "data/services/usb/usb_bridge_listener.h"
#include "data/services/video_renderer.h"
#include "data/services/webrtc/peer_connection_state.h"
#include "domain/models/camera_page_link.h"
#include "domain/models/camera_quality_profile.h"
#include "domain/models/link_role.h"
#include "domain/models/link_status.h"
#include "domain/models/link_transport.h"
#include "domain/models/network_device.h"
#include "domain/models/pairing_info.h"
#include "domain/models/usb_device.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

#include <deque>
#include <memory>
#include <optional>

class Completer;
class MediaStream;
class PeerSession;
class LinkStartDeadline;
class PictureStallWatch;
class ReceiverDisplay;
class SessionRenderers;
class SessionSettings;
class UsbBridgeChannel;

// The app's one application object: the state of the link and every user
// setting. View models read its state and call its operations; it calls the
// services it owns and turns whatever happens into new state followed by one
// `changed` notification. Everything runs on the main thread: operations
// interleave only at their waits, and each changes memory before its first
// wait, so a screen that redraws in between already sees the new value.
class SessionController : public QObject,
                          private SignalingListener,
                          private UsbBridgeListener,
                          private PeerSessionListener,
                          private ReceiverDisplayListener,
                          private SessionSettingsListener,
                          private PictureStallListener {
    Q_OBJECT

public:
    // Starts loading the settings at once; `ready` tells when that is done.
    explicit SessionController(SessionServices services, QObject *parent = nullptr);
    ~SessionController() override;

    // Completes when the start-up loading has finished; rethrows its failure.
    // Any number of callers may wait, before or after it completes.
    QCoro::Task<> ready();
    bool isReady() const;

    // Ends whatever runs; the status becomes the idle "Ready".
    QCoro::Task<> stop();
    // Final teardown. No notification is sent afterwards.
    void dispose();
    // The pairing link the USB bridge delivered, once; none afterwards.
    std::optional<PairingInfo> takePendingPairing();

    // The user's switches and choices; their changes notify as the
    // controller's own do.
    SessionSettings &settings() { return *m_settings; }
    const SessionSettings &settings() const { return *m_settings; }
    // A running camera takes or lets go of the keep-awake lock at once.
    QCoro::Task<> toggleKeepScreenOn();

    // Receiver session. A start for the transport of one in flight joins it;
    // a receiver already waiting or live on that transport is kept.
    QCoro::Task<> startReceiver(LinkTransport transport);
    QCoro::Task<> refreshNetworkDevices();
    QCoro::Task<> selectNetworkDevice(NetworkDevicePtr device);
    // Records the phone to receive from; restarts a running USB receiver
    // with it.
    QCoro::Task<> selectUsbDevice(UsbDevicePtr device);
    // Starts the USB receiver afresh: a new code, the tunnels made again and
    // the page opened again on the phone.
    QCoro::Task<> retryUsbConnection();
    // Starts the receiver afresh on the transport it last ran on, with a new
    // code (a spent or failed link cannot be taken up again).
    QCoro::Task<> reconnectReceiver();
    // Asks the camera for another quality (or, as the camera, changes it).
    QCoro::Task<> requestQuality(QString id);

    // Camera session.
    QCoro::Task<> startSender(PairingInfo pairing);
    QCoro::Task<> setQuality(QString id);
    QCoro::Task<> switchCamera();
    QCoro::Task<> setAudioEnabled(bool enabled);
    // Joins again with the same link while its one-time code is unspent;
    // a spent code fails with "pairing_spent" (the receiver has a new one).
    QCoro::Task<> retrySender();
    // Whether the camera's link admitted it once, so its code is spent.
    bool isPairingSpent() const { return m_pairingSpent; }

    // How the receiver presents the picture; its changes notify as the
    // controller's own do.
    ReceiverDisplay &display() { return *m_display; }
    const ReceiverDisplay &display() const { return *m_display; }

    // State, as C++ reads it.
    const LinkStatus &status() const { return m_status; }
    const std::optional<PairingInfo> &pairing() const { return m_pairing; }
    // The camera page's address for a phone's browser, while a Wi-Fi
    // receiver serves it.
    const std::optional<CameraPageLink> &cameraPageLink() const { return m_cameraPageLink; }
    const QualityChoice &qualityChoice() const { return m_qualityChoice; }
    const QList<NetworkDevicePtr> &networkDevices() const { return m_networkChoice.devices(); }
    const NetworkDevicePtr &selectedNetworkDevice() const { return m_networkChoice.selected(); }
    const QList<UsbDevicePtr> &usbDevices() const { return m_usbDevices; }
    const UsbDevicePtr &selectedUsbDevice() const { return m_selectedUsbDevice; }
    VideoRenderer *localRenderer() const { return m_services.localRenderer.get(); }
    VideoRenderer *remoteRenderer() const { return m_services.remoteRenderer.get(); }
    // The virtual camera's service, for what else shows its state.
    std::shared_ptr<VirtualCameraService> virtualCameraService() const { return m_services.virtualCamera; }
    // A live receiver whose picture stopped arriving a while ago (the
    // status still says live: the session is). Clears with the next frame.
    bool pictureStalled() const;

Q_SIGNALS:
    // The one change notification: screens rebuild on it.
    void changed();

protected:
    // The session flows put the controller into a session through these;
    // tests use them to stand where a running session would.
    void setSessionState(LinkStatus status, std::optional<PairingInfo> pairing);
    void setSelectedUsbDevice(UsbDevicePtr device);
    void setUsbDevices(QList<UsbDevicePtr> devices);

private:
    // Start-up.
    QCoro::Task<> runStartUp();
    QCoro::Task<> initialize();
    void onRemoteRendererResized();
    void onPictureStallChanged() override;
    // Watches the received picture while a receiver is live with a stream.
    void followPicture();

    // Status.
    void notify();
    void setStatus(LinkStatus status);
    void fail(const QString &message, const QString &error);
    // Fails a Wi-Fi link for good: the peer and the signalling close, so
    // the other side hears of it and stops saying live too.
    void abandonLink(const QString &message, const QString &error);
    QCoro::Task<> closeAbandonedLink();
    void onLinkStartTimedOut();

    // Receiver session.
    QCoro::Task<> runReceiverStart(LinkTransport transport);
    QCoro::Task<> startUsbReceiver(const QString &token);
    QCoro::Task<> openUsbLink(UsbDevicePtr phone, QString token, quint64 session);
    // The phone to receive from among those plugged in: the chosen one while
    // it is there, else the first.
    UsbDevicePtr pluggedInUsbDevice() const;
    bool isUsbReceiver() const;
    // The cable was pulled (or the phone stopped trusting this computer):
    // the link ends, and the receiver waits for the phone to come back.
    void onUsbPhoneGone(const QString &problem);
    QCoro::Task<> tellUsbPageFromCable(quint64 session);
    void onUsbDevicesChanged(const QList<UsbDevicePtr> &devices, const QString &problem) override;
    void loadNetworkDevices();
    QCoro::Task<> beginReceiverNegotiation();

    // Shared by both roles once a link exists.
    QCoro::Task<> createPeer();
    QCoro::Task<> handleSignal(SignalingMessage message);
    QCoro::Task<> handleSignalsInOrder();
    void onSignalingPeerConnected() override;
    void onSignalingMessage(const SignalingMessage &message) override;
    void onSignalingPeerDisconnected() override;
    void onRemoteStream(const MediaStreamPtr &stream) override;
    void onPeerConnectionState(PeerConnectionState state) override;
    void onStreamQualityReported(const QString &qualityId) override;
    QString localQuality() const override;

    // Camera session.
    QCoro::Task<> runSenderStart(PairingInfo pairing);
    QCoro::Task<std::shared_ptr<MediaStream>> openWebRtcCameraWithFallback(
        const CameraQualityProfile *profile = nullptr);
    QCoro::Task<> startUsbSenderWithFallback();
    QCoro::Task<> changeLiveWifiQuality(const CameraQualityProfile &profile);
    QCoro::Task<> applyNewestLiveQuality();
    static bool isQualityKept(const std::exception_ptr &failure);

    // Teardown.
    QCoro::Task<> stopMediaPipeline();
    QCoro::Task<> disposeSequence();

    // Quality.
    QCoro::Task<> saveQuality();

    // Display and settings.
    void onSettingsChanged() override;
    void onDisplayChanged() override;
    QString displayDeviceSerial() const override;

    // Reports of the USB link.
    void onUsbConnected(std::optional<int> width, std::optional<int> height, std::optional<int> frameRate,
        std::optional<QString> orientation) override;
    void onUsbDisconnected(const QString &message) override;
    void onUsbQualityRequested(const QString &qualityId) override;
    void onUsbOrientationRequested(const QString &orientationMode) override;
    void onUsbSourceRotation(int degrees) override;
    void onUsbPairingRequested(const PairingInfo &pairing) override;
    void onUsbSenderFailed(const QString &message) override;
    void onUsbCapabilities(int profileMask) override;
    void onUsbStopRequested() override;

    SessionServices m_services;
    Completer *m_ready;

    LinkStatus m_status;
    std::optional<PairingInfo> m_pairing;
    std::optional<CameraPageLink> m_cameraPageLink;
    std::optional<PairingInfo> m_pendingPairing;
    QualityChoice m_qualityChoice;
    NetworkDeviceChoice m_networkChoice;
    QList<UsbDevicePtr> m_usbDevices;
    UsbDevicePtr m_selectedUsbDevice;
    // A USB receiver whose phone is not plugged in waits for one. It goes
    // on by itself when the phone comes back if the phone had been live in
    // this session (or none was there at the start).
    bool m_usbPhoneAway = false;
    bool m_usbResumeWhenPlugged = false;
    // The camera's link admitted it once: its one-time code is spent.
    bool m_pairingSpent = false;

    // The receiver start in flight, shared by a second start for its transport.
    std::shared_ptr<Completer> m_receiverStart;
    std::optional<LinkTransport> m_receiverStartTransport;
    std::unique_ptr<SessionSettings> m_settings;
    std::unique_ptr<ReceiverDisplay> m_display;
    std::unique_ptr<PeerSession> m_peerSession;
    std::unique_ptr<SessionRenderers> m_renderers;
    std::unique_ptr<PictureStallWatch> m_pictureWatch;
    std::unique_ptr<LinkStartDeadline> m_linkStartDeadline;
    std::unique_ptr<UsbBridgeChannel> m_usbChannel;
    bool m_disposed = false;
    // The other side's messages wait here to be handled one at a time, in
    // the order they came: the work one starts (answering, reopening the
    // camera) ends before the next begins.
    std::deque<SignalingMessage> m_signalQueue;
    bool m_handlingSignals = false;
    // Live quality changes run one at a time; requests that arrive meanwhile
    // only leave the newest wish behind, which the running change takes up
    // when it ends. Counting them tells a change that it was superseded.
    QString m_wantedLiveQuality;
    quint64 m_liveQualityRequests = 0;
    bool m_liveQualityChanging = false;
    // The quality the camera last opened at: where a failed change goes back to.
    QString m_openedQuality;
    // Counts teardowns: an operation that fails after the session it belongs
    // to was stopped has nobody left to tell.
    quint64 m_sessionGeneration = 0;
};
