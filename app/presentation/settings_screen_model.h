// SPDX-License-Identifier: MIT
#pragma once

#include "application/updates/app_updater.h"
#include "presentation/remembered_cameras_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <memory>

class ScreenBackend;
class SessionController;
class VirtualCameraService;

// What the settings screen shows and the operations its controls call: every
// section's presence, each control's value, and the two status panels (the
// meeting-app integration and updates). Settings change only through the
// controller, which stores each one.
class SettingsScreenModel : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("kestrova_app.h")
    // The root, as the screens' backend (ScreenBackend).
    Q_PROPERTY(QObject *app READ app WRITE setApp NOTIFY changed)

    Q_PROPERTY(bool showCameraSettings READ showCameraSettings NOTIFY changed)
    Q_PROPERTY(bool showReceivedVideo READ showReceivedVideo NOTIFY changed)
    Q_PROPERTY(bool showQualityDefaults READ showCameraSettings NOTIFY changed)
    // Cameras come back to a receiver, so only its settings list them.
    Q_PROPERTY(bool showRememberedCameras READ showReceivedVideo NOTIFY changed)
    Q_PROPERTY(RememberedCamerasModel *rememberedCameras READ rememberedCameras CONSTANT)

    Q_PROPERTY(QString preferredRole READ preferredRole NOTIFY changed)
    Q_PROPERTY(bool launchDirectly READ launchDirectly NOTIFY changed)
    Q_PROPERTY(QString defaultTransport READ defaultTransport NOTIFY changed)
    Q_PROPERTY(bool sendVideoEnabled READ sendVideoEnabled NOTIFY changed)
    Q_PROPERTY(bool receiveVideoEnabled READ receiveVideoEnabled NOTIFY changed)
    Q_PROPERTY(bool useFrontCamera READ useFrontCamera NOTIFY changed)
    Q_PROPERTY(bool mirrorPreview READ mirrorPreview NOTIFY changed)
    Q_PROPERTY(QString fallbackChoice READ fallbackChoice NOTIFY changed)
    Q_PROPERTY(QString fallbackSubtitle READ fallbackSubtitle NOTIFY changed)
    Q_PROPERTY(QUrl fallbackPreview READ fallbackPreview NOTIFY changed)
    Q_PROPERTY(QString fallbackError READ fallbackError NOTIFY changed)
    Q_PROPERTY(bool audioEnabled READ audioEnabled NOTIFY changed)
    Q_PROPERTY(bool keepScreenOn READ keepScreenOn NOTIFY changed)
    Q_PROPERTY(QVariantList qualityEntries READ qualityEntries NOTIFY changed)
    Q_PROPERTY(int qualityIndex READ qualityIndex NOTIFY changed)

    Q_PROPERTY(QString integrationTitle READ integrationTitle CONSTANT)
    Q_PROPERTY(QString integrationDescription READ integrationDescription CONSTANT)
    Q_PROPERTY(QString integrationStatus READ integrationStatus NOTIFY changed)
    Q_PROPERTY(bool showEnableVirtualCamera READ showEnableVirtualCamera NOTIFY changed)
    Q_PROPERTY(bool applying READ isApplying NOTIFY changed)
    Q_PROPERTY(bool showReopenNote READ showReopenNote NOTIFY changed)
    Q_PROPERTY(bool virtualMicrophoneEnabled READ virtualMicrophoneEnabled NOTIFY changed)
    Q_PROPERTY(QString microphoneStatus READ microphoneStatus NOTIFY changed)

    Q_PROPERTY(QString updateHeading READ updateHeading CONSTANT)
    Q_PROPERTY(QString updateStatus READ updateStatus NOTIFY changed)
    Q_PROPERTY(QString updateMessage READ updateMessage NOTIFY changed)
    Q_PROPERTY(bool updateDownloading READ updateDownloading NOTIFY changed)
    // 0 to 1, or -1 while the size of the download is not known.
    Q_PROPERTY(double updateProgress READ updateProgress NOTIFY changed)
    Q_PROPERTY(bool showUpdateButtons READ showUpdateButtons NOTIFY changed)
    Q_PROPERTY(bool showRestart READ showRestart NOTIFY changed)
    Q_PROPERTY(QString checkLabel READ checkLabel NOTIFY changed)
    Q_PROPERTY(bool checkEnabled READ checkEnabled NOTIFY changed)

public:
    explicit SettingsScreenModel(QObject *parent = nullptr);
    ~SettingsScreenModel() override;

    QObject *app() const;
    void setApp(QObject *app);
    // The controller, and the service the integration panel asks (tests give
    // their own).
    void setController(SessionController *controller, std::shared_ptr<VirtualCameraService> virtualCamera);

    bool showCameraSettings() const;
    bool showReceivedVideo() const;
    RememberedCamerasModel *rememberedCameras() { return &m_rememberedCameras; }

    QString preferredRole() const;
    bool launchDirectly() const;
    QString defaultTransport() const;
    bool sendVideoEnabled() const;
    bool receiveVideoEnabled() const;
    bool useFrontCamera() const;
    bool mirrorPreview() const;
    QString fallbackChoice() const;
    QString fallbackSubtitle() const;
    // The stored picture; empty without one. Whether it decodes is the
    // preview's own answer (a file that does not takes no space), so no
    // notification reads the file again.
    QUrl fallbackPreview() const;
    // Why the last picture chosen was not taken; empty when it was.
    QString fallbackError() const { return m_fallbackError; }
    bool audioEnabled() const;
    bool keepScreenOn() const;
    QVariantList qualityEntries() const;
    // The stored quality when it is available, else the first available one;
    // what is shown is never written until the user picks.
    int qualityIndex() const;

    QString integrationTitle() const;
    QString integrationDescription() const;
    QString integrationStatus() const;
    bool showEnableVirtualCamera() const;
    bool virtualMicrophoneEnabled() const;
    QString microphoneStatus() const;
    bool isApplying() const { return m_applying; }
    bool showReopenNote() const;

    // The updater the root made; none until one exists, which reads as a copy
    // that does not update itself.
    void setUpdater(AppUpdater *updater);
    QString updateHeading() const;
    QString updateStatus() const;
    static QString updateStatusText(UpdateMechanism mechanism, UpdatePhase phase);
    QString updateMessage() const;
    bool updateDownloading() const;
    double updateProgress() const;
    bool showUpdateButtons() const;
    bool showRestart() const;
    QString checkLabel() const;
    bool checkEnabled() const;

    Q_INVOKABLE void setPreferredRole(const QString &role);
    Q_INVOKABLE void setLaunchDirectly(bool value);
    Q_INVOKABLE void setDefaultTransport(const QString &transport);
    Q_INVOKABLE void setSendVideoEnabled(bool value);
    Q_INVOKABLE void setReceiveVideoEnabled(bool value);
    // Toggles, whatever the switch shows.
    Q_INVOKABLE void toggleFrontCamera();
    Q_INVOKABLE void setMirrorPreview(bool value);
    // "image" opens the file dialog (again, to replace); "none" removes it.
    Q_INVOKABLE void chooseFallback(const QString &choice);
    Q_INVOKABLE void setAudioEnabled(bool value);
    // Toggles, whatever the switch shows.
    Q_INVOKABLE void toggleKeepScreenOn();
    Q_INVOKABLE void setQuality(const QString &id);
    Q_INVOKABLE void refreshIntegrationStatus();
    Q_INVOKABLE void enableVirtualCamera();
    Q_INVOKABLE void setVirtualMicrophoneEnabled(bool value);
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void restartIntoUpdate();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> runStatusRequest();
    QCoro::Task<> runEnable();
    QCoro::Task<> runSwitchMicrophone(bool value);
    QCoro::Task<> runChooseImage();

    QPointer<QObject> m_app;
    QPointer<SessionController> m_controller;
    QPointer<AppUpdater> m_updater;
    QMetaObject::Connection m_updaterConnection;
    std::shared_ptr<VirtualCameraService> m_virtualCamera;
    QMetaObject::Connection m_controllerConnection;
    // Only the answer to the latest status request counts.
    quint64 m_statusRequest = 0;
    std::optional<QVariantMap> m_status;
    std::optional<QVariantMap> m_microphoneStatus;
    bool m_applying = false;
    QString m_fallbackError;
    RememberedCamerasModel m_rememberedCameras;
};
