// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

class PairingInfo;

// What the native USB half reports through a UsbBridge, on the main
// thread. Each report arrives only when its required members were present.
class UsbBridgeListener {
public:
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
