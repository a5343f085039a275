// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/usb/usb_bridge.h"
#include "data/services/usb/usb_native_call_handler.h"

#include <QFuture>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

class ProcessRunner;
class QTimer;
class UsbBridgeListener;
struct ProcessResult;

// The USB bridge of a desktop build: finds authorised phones, watches them
// come and go, makes the session's tunnels and opens the camera page on the
// phone, all through ADB. The phone's own browser is the camera, so there is
// no native USB half: sending over USB from this build fails with a sentence
// for the user, and the native link operations complete at once.
class UsbBridgeService : public QObject, public UsbBridge {
public:
    explicit UsbBridgeService(QObject *parent = nullptr);
    ~UsbBridgeService() override;

    void setListener(UsbBridgeListener *listener) override;

    // Replaces how external programs are run (tests count or fail runs).
    void setProcessRunner(std::shared_ptr<ProcessRunner> runner);

    // The phones ADB lists as authorised ("device" state with a model), in
    // ADB's order.
    QCoro::Task<QList<UsbDevicePtr>> listDevices() override;
    void watchDevices(QList<UsbDevicePtr> known) override;
    QCoro::Task<> openTunnels(UsbDevicePtr device, QList<quint16> ports) override;
    QCoro::Task<> openInBrowser(UsbDevicePtr device, QString address) override;
    QCoro::Task<> startSender(
        QString qualityId, QString orientationMode, bool useFrontCamera, bool audioEnabled) override;
    QCoro::Task<> setVideoGravity(bool fill) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> requestLinkQuality(QString qualityId) override;
    UsbNativeReply handleNativeCall(const QString &method, const QVariant &arguments) override;

    // The texture the native half renders into, from the last "connected".
    std::optional<int> usbTextureId() const { return m_nativeCalls.textureId(); }
    // The ADB program once found; kept for the life of the service.
    std::optional<QString> adbPath() const { return m_adbPath; }

protected:
    // The ADB program path: the one found before, else the first hit of the
    // search order. A failed search is not remembered.
    virtual QCoro::Task<QString> resolveAdb();
    // One ADB run, started only after every earlier run has ended.
    virtual QCoro::Task<ProcessResult> runAdb(QString path, QStringList arguments);
    // The folder of the running program, where a bundled platform-tools lives.
    virtual QString programFolder() const;

private:
    QCoro::Task<> pollDevices(quint64 watch);
    QCoro::Task<> closeTunnels();

    UsbBridgeListener *m_listener = nullptr;
    std::shared_ptr<ProcessRunner> m_processRunner;
    // The phone list as last reported, and why it was empty.
    QStringList m_watchedSerials;
    QString m_watchedProblem;
    QTimer *m_watchTimer;
    // Counts watches: a listing that ends after its watch did reports nothing.
    quint64 m_watch = 0;
    bool m_polling = false;
    // The tunnels this service made and has not removed yet.
    QString m_tunnelSerial;
    QList<quint16> m_tunnelPorts;
    std::optional<QString> m_adbPath;
    QFuture<void> m_adbQueue;
    UsbNativeCallHandler m_nativeCalls;
};
