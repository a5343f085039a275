// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/usb_device.h"

#include <QList>
#include <QString>

#include <optional>

class PairingInfo;

// What a UsbBridge reports, on the main thread: the phones that come and go,
// and what a native USB half says (each of its reports arrives only when its
// required members were present).
class UsbBridgeListener {
public:
    // The authorised phones changed; `problem` says why none is usable when
    // ADB told us (an unauthorised phone, no ADB), else it is empty.
    virtual void onUsbDevicesChanged(const QList<UsbDevicePtr> &devices, const QString &problem) = 0;
    virtual void onUsbConnected(std::optional<int> width, std::optional<int> height, std::optional<int> frameRate,
        std::optional<QString> orientation)
        = 0;
    virtual void onUsbDisconnected(const QString &message) = 0;
    virtual void onUsbQualityRequested(const QString &qualityId) = 0;
    virtual void onUsbOrientationRequested(const QString &orientationMode) = 0;
    virtual void onUsbSourceRotation(int degrees) = 0;
    virtual void onUsbPairingRequested(const PairingInfo &pairing) = 0;
    virtual void onUsbSenderFailed(const QString &message) = 0;
    virtual void onUsbCapabilities(int profileMask) = 0;
    virtual void onUsbStopRequested() = 0;

protected:
    ~UsbBridgeListener() = default;
};
