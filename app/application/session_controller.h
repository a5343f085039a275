// SPDX-License-Identifier: MIT
#pragma once

#include "application/network_device_choice.h"
#include "application/quality_choice.h"
#include "application/receiver_display_listener.h"
#include "application/session_services.h"
#include "application/session_settings_listener.h"
#include "application/sessions/session_context.h"
#include "application/sessions/session_listener.h"
#include "data/services/usb/usb_bridge_listener.h"
#include "data/services/video_renderer.h"
#include "domain/models/camera_control.h"
#include "domain/models/camera_page_link.h"
#include "domain/models/link_status.h"
#include "domain/models/link_transport.h"
#include "domain/models/network_device.h"
#include "domain/models/pairing_info.h"
#include "domain/models/remembered_camera.h"
#include "domain/models/session_state.h"
#include "domain/models/usb_device.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

#include <memory>
#include <optional>
#include <vector>

class CameraSession;
class Completer;
class LinkSession;
class ReceiverDisplay;
class ReceiverSession;
class RememberedCameraStore;
class SessionRenderers;
class SessionSettings;
class UsbBridgeChannel;

// The app's one application object: the user's settings, how the receiver
// presents the picture, the device lists, and the current session, which it
// makes on a start and destroys on a stop. View models read its state and
// call its operations; whatever happens ends in one `changed`
// notification. Everything runs on the main thread: operations interleave
// only at their waits, and each changes memory before its first wait, so a
// screen that redraws in between already sees the new value.
class SessionController : public QObject,
                          private SessionListener,
                          private UsbBridgeListener,
                          private ReceiverDisplayListener,
                          private SessionSettingsListener {
    Q_OBJECT

public:
    // Starts loading the settings at once; `ready` tells when that is done.
    explicit SessionController(SessionServices services, QObject *parent = nullptr);
    ~SessionController() override;

    // Completes when the start-up loading has finished; rethrows its failure.
    // Any number of callers may wait, before or after it completes.
    QCoro::Task<> ready();
    bool isReady() const;

    // Ends the session, if any, and lets go of what its link held; the
    // status becomes the idle "Ready".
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
    // The receiver's camera's controls as it listed them, with the values
    // its answers reported; none without a receiver session.
    const CameraControls &cameraControls() const;
    // The camera's latest answer, and how many have come in this session.
    std::optional<CameraControlAnswer> lastCameraControlAnswer() const;
    quint64 cameraControlAnswerCount() const;
    // Asks the camera to change a control; answers why not when it cannot
    // be asked (no camera, or the request does not fit what it offers).
    QString setCameraControl(const CameraControlRequest &request);

    // The cameras this receiver remembers, most recently seen first; and
    // the one on the current link, if it is one of them.
    std::vector<RememberedCamera> rememberedCameras() const;
    std::optional<RememberedCamera> liveRememberedCamera() const;
    // Refuses the camera from now on; if it is live, its session ends.
    // Whether it was remembered.
    QCoro::Task<bool> forgetCamera(QString id);
    RememberedCameraStore &rememberedCameraStore() { return *m_rememberedCameras; }

    // Camera session.
    QCoro::Task<> startSender(PairingInfo pairing);
    QCoro::Task<> setQuality(QString id);
    QCoro::Task<> switchCamera();
    QCoro::Task<> setAudioEnabled(bool enabled);
    // Joins again with the same link while its one-time code is unspent;
    // a spent code fails with "pairing_spent" (the receiver has a new one).
    QCoro::Task<> retrySender();
    // Whether the camera's link admitted it once, so its code is spent.
    bool isPairingSpent() const;

    // How the receiver presents the picture; its changes notify as the
    // controller's own do.
    ReceiverDisplay &display() { return *m_display; }
    const ReceiverDisplay &display() const { return *m_display; }

    // State, as C++ reads it: the current session's, or idle.
    SessionState state() const;
    const LinkStatus &status() const;
    const std::optional<PairingInfo> &pairing() const;
    // The camera page's address for a phone's browser, while a Wi-Fi
    // receiver serves it.
    const std::optional<CameraPageLink> &cameraPageLink() const;
    const QualityChoice &qualityChoice() const { return m_qualityChoice; }
    const QList<NetworkDevicePtr> &networkDevices() const { return m_networkChoice.devices(); }
    const NetworkDevicePtr &selectedNetworkDevice() const { return m_networkChoice.selected(); }
    const QList<UsbDevicePtr> &usbDevices() const { return m_phones.devices; }
    const UsbDevicePtr &selectedUsbDevice() const { return m_phones.selected; }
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
    // Puts the controller into a session of the status's role, where a
    // running one would be; tests stand on it to draw screens.
    void setSessionState(LinkStatus status, std::optional<PairingInfo> pairing);
    // The receiver's camera lists these controls, as its page would.
    void setSessionCameraControls(CameraControls controls);
    void setSelectedUsbDevice(UsbDevicePtr device);
    void setUsbDevices(QList<UsbDevicePtr> devices);

private:
    // Start-up.
    QCoro::Task<> runStartUp();
    QCoro::Task<> initialize();
    void onRemoteRendererResized();
    void notify();

    // The current session by role; none when it has the other role.
    ReceiverSession *receiver() const;
    CameraSession *camera() const;
    // Destroys the session at once: whatever it still had under way finds
    // it gone. The services its link used are released by `releaseLink`.
    void endSession();

    // SessionListener
    void onSessionChanged() override;
    QCoro::Task<> releaseLink() override;
    void restartUsbReceiver() override;

    // Receiver.
    QCoro::Task<> restartReceiver(LinkTransport transport);
    QCoro::Task<> saveQuality();

    // Display and settings.
    void onSettingsChanged() override;
    void onDisplayChanged() override;
    QString displayDeviceSerial() const override;

    // Reports of the USB link.
    void onUsbDevicesChanged(const QList<UsbDevicePtr> &devices, const QString &problem) override;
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

    std::optional<PairingInfo> m_pendingPairing;
    QualityChoice m_qualityChoice;
    NetworkDeviceChoice m_networkChoice;
    UsbPhones m_phones;
    std::unique_ptr<SessionSettings> m_settings;
    std::unique_ptr<ReceiverDisplay> m_display;
    std::unique_ptr<SessionRenderers> m_renderers;
    std::unique_ptr<UsbBridgeChannel> m_usbChannel;
    std::unique_ptr<RememberedCameraStore> m_rememberedCameras;
    SessionContext m_context;
    std::unique_ptr<LinkSession> m_session;
    bool m_disposed = false;
};
