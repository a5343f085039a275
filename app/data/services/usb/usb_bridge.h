// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/usb/usb_native_reply.h"
#include "domain/models/usb_device.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariant>

class UsbBridgeListener;

// The app's only door to the USB transport: finds authorised phones and turns
// the native USB half's reports on the usb_video channel into reports to its
// listener. Failures are UsbBridgeException (a sentence for the user), or
// ProcessError when a helper program cannot be run.
class UsbBridge {
public:
    // The native half's channel; its calls reach handleNativeCall.
    static inline const QString channelName = QStringLiteral("com.halvern.kestrova/usb_video");
    // Where a USB link's camera finds the receiver: ADB forwards the phone's
    // connection to this loopback port.
    static inline const QString tunnelHost = QStringLiteral("127.0.0.1");
    static constexpr int tunnelPort = 27383;

    virtual ~UsbBridge() = default;

    // Where the native half's reports go; none drops them. The listener
    // must outlive the bridge or be replaced first.
    virtual void setListener(UsbBridgeListener *listener) = 0;

    // The authorised phones, in the order the platform lists them.
    virtual QCoro::Task<QList<UsbDevicePtr>> listDevices() = 0;
    // Starts receiving from the phone and answers the device in use.
    virtual QCoro::Task<UsbDevicePtr> startReceiver(UsbDevicePtr device) = 0;
    // Starts the native USB video sender with one quality profile; completes
    // when sending runs.
    virtual QCoro::Task<> startSender(
        QString qualityId, QString orientationMode, bool useFrontCamera, bool audioEnabled)
        = 0;
    virtual QCoro::Task<> setVideoGravity(bool fill) = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<> requestLinkQuality(QString qualityId) = 0;

    // The usb_video channel handler: every call is answered exactly once, with
    // success once handled, or with an error when an argument has the wrong
    // type. Unknown methods are answered with success and change nothing.
    virtual UsbNativeReply handleNativeCall(const QString &method, const QVariant &arguments) = 0;
};
