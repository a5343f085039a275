// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/fallback_image_service.h"
#include "domain/models/link_role.h"
#include "domain/models/link_transport.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class SessionSettingsListener;
class SettingsStore;
class VirtualCameraService;

// The user's switches and start-up choices, the virtual camera switch and
// the fallback picture: read once at start-up, each change kept in memory
// before its first wait, then saved, then reported. What a change means for
// a running session is the controller's call.
class SessionSettings : public QObject {
public:
    // `defaultRole` stands wherever no usable role is stored.
    SessionSettings(SettingsStore &store, VirtualCameraService &virtualCamera, FallbackImageService &fallbackImages,
        SessionSettingsListener &listener, LinkRole defaultRole = LinkRole::camera);

    // Start-up: everything but the virtual camera, which `startVirtualCamera`
    // switches on as stored. A stored picture that is gone is forgotten for
    // good.
    QCoro::Task<> load();
    // Start-up: the virtual camera as stored, or off when the host refuses;
    // then the virtual microphone as stored, off for this run only when the
    // host refuses (PipeWire may be there next time).
    QCoro::Task<> startVirtualCamera();

    bool sendVideoEnabled() const { return m_sendVideoEnabled; }
    bool receiveVideoEnabled() const { return m_receiveVideoEnabled; }
    bool keepScreenOn() const { return m_keepScreenOn; }
    bool virtualCameraEnabled() const { return m_virtualCameraEnabled; }
    bool virtualMicrophoneEnabled() const { return m_virtualMicrophoneEnabled; }
    bool audioEnabled() const { return m_audioEnabled; }
    bool useFrontCamera() const { return m_useFrontCamera; }
    LinkTransport defaultTransport() const { return m_defaultTransport; }
    LinkRole preferredRole() const { return m_preferredRole; }
    bool launchDirectly() const { return m_launchDirectly; }
    const std::optional<QString> &preferredNetworkInterface() const { return m_preferredNetworkInterface; }
    const std::optional<QString> &fallbackImagePath() const { return m_fallbackImagePath; }

    QCoro::Task<> setSendVideoEnabled(bool value);
    QCoro::Task<> setReceiveVideoEnabled(bool value);
    QCoro::Task<> setKeepScreenOn(bool value);
    QCoro::Task<> setAudioEnabled(bool value);
    QCoro::Task<> setUseFrontCamera(bool value);
    QCoro::Task<> setDefaultTransport(LinkTransport transport);
    QCoro::Task<> setPreferredRole(LinkRole role);
    QCoro::Task<> setLaunchDirectly(bool value);
    QCoro::Task<> setPreferredNetworkInterface(QString name);
    // The one setter that asks first: whether the camera is on is the
    // component's answer, not the request.
    QCoro::Task<> setVirtualCameraEnabled(bool value);
    QCoro::Task<> setVirtualMicrophoneEnabled(bool value);
    // A file dialog, a copy into the app's store, and the virtual camera
    // shows it when there is no picture; nothing changes when cancelled.
    QCoro::Task<> pickFallbackImage();
    // The dialog that picking opens belongs to the user interface.
    void setFilePicker(FallbackImageService::FilePicker picker);
    QCoro::Task<> clearFallbackImage();

private:
    QCoro::Task<> saveBool(QString key, bool value);
    QCoro::Task<> saveText(QString key, QString value);

    SettingsStore &m_store;
    VirtualCameraService &m_virtualCamera;
    FallbackImageService &m_fallbackImages;
    SessionSettingsListener &m_listener;

    bool m_sendVideoEnabled = false;
    bool m_receiveVideoEnabled = true;
    bool m_keepScreenOn = true;
    bool m_virtualCameraEnabled = true;
    bool m_virtualMicrophoneEnabled = true;
    bool m_audioEnabled = true;
    bool m_useFrontCamera = false;
    LinkTransport m_defaultTransport = LinkTransport::wifi;
    const LinkRole m_defaultRole;
    LinkRole m_preferredRole;
    bool m_launchDirectly = false;
    std::optional<QString> m_preferredNetworkInterface;
    std::optional<QString> m_fallbackImagePath;
};
