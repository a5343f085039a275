// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/usb/usb_native_reply.h"
#include "domain/models/usb_device.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariant>

class UsbBridgeListener;

// The app's only door to the USB transport: finds authorised phones through
// ADB, makes the tunnels a USB session runs through (the phone's loopback
// ports leading to ours) and opens the camera page in the phone's browser.
// It also turns the native USB half's reports on the usb_video channel into
// reports to its listener, where a platform has such a half. Failures are
// UsbBridgeException (a sentence for the user), or ProcessError when a
// helper program cannot be run.
class UsbBridge {
public:
    // The native half's channel; its calls reach handleNativeCall.
    static inline const QString channelName = QStringLiteral("com.halvern.kestrova/usb_video");
    // Where a USB link's camera finds the receiver: ADB forwards the phone's
    // connection to this loopback port, where the page and its signalling are.
    static inline const QString tunnelHost = QStringLiteral("127.0.0.1");
    static constexpr int tunnelPort = 27383;
    // The second tunnel, which carries the media (ICE over TCP), leads to
    // the first free port of this range.
    static constexpr quint16 mediaTunnelPort = 27384;
    static constexpr int mediaTunnelPorts = 16;

    virtual ~UsbBridge() = default;

    // Where the native half's reports go; none drops them. The listener
    // must outlive the bridge or be replaced first.
    virtual void setListener(UsbBridgeListener *listener) = 0;

    // The authorised phones, in the order the platform lists them.
    virtual QCoro::Task<QList<UsbDevicePtr>> listDevices() = 0;
    // From `known` on, reports each change of the phone list (or of why it
    // holds none) to the listener, within about a second, until `stop`.
    virtual void watchDevices(QList<UsbDevicePtr> known) = 0;
    // Makes each of `ports` on the phone's loopback lead to the same port on
    // ours, replacing earlier tunnels of those ports. On failure the tunnels
    // it made are removed again.
    virtual QCoro::Task<> openTunnels(UsbDevicePtr device, QList<quint16> ports) = 0;
    // Opens `address` in the phone's browser; throws with the phone's reason
    // when nothing opened it (a phone without a browser, or one that refuses).
    virtual QCoro::Task<> openInBrowser(UsbDevicePtr device, QString address) = 0;
    // Starts the native USB video sender with one quality profile; completes
    // when sending runs.
    virtual QCoro::Task<> startSender(
        QString qualityId, QString orientationMode, bool useFrontCamera, bool audioEnabled)
        = 0;
    virtual QCoro::Task<> setVideoGravity(bool fill) = 0;
    // Ends the watch and removes the tunnels (a phone that is gone took them
    // with it); never fails.
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<> requestLinkQuality(QString qualityId) = 0;

    // The usb_video channel handler: every call is answered exactly once, with
    // success once handled, or with an error when an argument has the wrong
    // type. Unknown methods are answered with success and change nothing.
    virtual UsbNativeReply handleNativeCall(const QString &method, const QVariant &arguments) = 0;
};
