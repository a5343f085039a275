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
class UsbBridgeListener;
struct ProcessResult;

// The USB bridge of a desktop build: finds authorised phones through ADB and
// reads the native USB half's reports.
//
// This build has no native USB half, so receiving and sending over USB fail
// with a sentence for the user and the link operations complete at once;
// only the device listing does real work.
class UsbBridgeService : public QObject, public UsbBridge {
public:
    explicit UsbBridgeService(QObject *parent = nullptr);
    ~UsbBridgeService() override;

    void setListener(UsbBridgeListener *listener) override { m_nativeCalls.setListener(listener); }

    // Replaces how external programs are run (tests count or fail runs).
    void setProcessRunner(std::shared_ptr<ProcessRunner> runner);

    // The phones ADB lists as authorised ("device" state with a model), in
    // ADB's order.
    QCoro::Task<QList<UsbDevicePtr>> listDevices() override;
    QCoro::Task<UsbDevicePtr> startReceiver(UsbDevicePtr device) override;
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
    std::shared_ptr<ProcessRunner> m_processRunner;
    std::optional<QString> m_adbPath;
    QFuture<void> m_adbQueue;
    UsbNativeCallHandler m_nativeCalls;
};
