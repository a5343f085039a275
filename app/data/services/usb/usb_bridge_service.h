// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/usb/usb_native_reply.h"
#include "domain/models/usb_device.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class ProcessRunner;
class UsbBridgeListener;
struct ProcessResult;

// The app's only door to the USB transport: finds authorised phones through
// ADB and turns the native USB half's reports on the usb_video channel into
// reports to its listener.
//
// This build has no native USB half, so receiving and sending over USB fail
// with a sentence for the user and the link operations complete at once;
// only the device listing does real work.
//
// Failures are UsbBridgeException (a sentence for the user), or ProcessError
// when ADB itself cannot be run.
class UsbBridgeService : public QObject {
public:
    // The native half's channel; its calls reach handleNativeCall.
    static inline const QString channelName = QStringLiteral("com.halvern.kestrova/usb_video");
    // Where a USB link's camera finds the receiver: ADB forwards the phone's
    // connection to this loopback port.
    static inline const QString tunnelHost = QStringLiteral("127.0.0.1");
    static constexpr int tunnelPort = 27383;

    explicit UsbBridgeService(QObject *parent = nullptr);
    ~UsbBridgeService() override;

    // Where the native half's reports go; none drops them. The listener
    // must outlive the service or be replaced first.
    void setListener(UsbBridgeListener *listener) { m_listener = listener; }

    // Replaces how external programs are run (tests count or fail runs).
    void setProcessRunner(std::shared_ptr<ProcessRunner> runner);

    // The phones ADB lists as authorised ("device" state with a model), in
    // ADB's order.
    virtual QCoro::Task<QList<UsbDevicePtr>> listDevices();
    // Starts receiving from the phone and answers the device in use.
    virtual QCoro::Task<UsbDevicePtr> startReceiver(UsbDevicePtr device);
    // Starts the native USB video sender with one quality profile; completes
    // when sending runs.
    virtual QCoro::Task<> startSender(
        QString qualityId, QString orientationMode, bool useFrontCamera, bool audioEnabled);
    virtual QCoro::Task<> setVideoGravity(bool fill);
    virtual QCoro::Task<> stop();
    virtual QCoro::Task<> requestLinkQuality(QString qualityId);

    // The usb_video channel handler: every call is answered exactly once, with
    // success once handled, or with an error when an argument has the wrong
    // type. Unknown methods are answered with success and change nothing.
    virtual UsbNativeReply handleNativeCall(const QString &method, const QVariant &arguments);

    // The texture the native half renders into, from the last "connected".
    std::optional<int> usbTextureId() const { return m_usbTextureId; }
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
    std::optional<int> m_usbTextureId;
    UsbBridgeListener *m_listener = nullptr;
};
