// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/usb/usb_native_reply.h"

#include <QString>
#include <QVariant>

#include <optional>

class UsbBridgeListener;

// Reads the native USB half's calls on the usb_video channel and reports each
// to a listener. Apart from the bridge so that every implementation of
// UsbBridge reads the calls the same way.
class UsbNativeCallHandler {
public:
    // Where reports go; none drops them. The listener must outlive the
    // handler or be replaced first.
    void setListener(UsbBridgeListener *listener) { m_listener = listener; }

    // Every call is answered exactly once: with success once handled, or with
    // an error when an argument has the wrong type or the listener throws.
    // Unknown methods are answered with success and change nothing.
    UsbNativeReply handle(const QString &method, const QVariant &arguments);

    // The texture the native half renders into, from the last "connected".
    std::optional<int> textureId() const { return m_textureId; }

private:
    UsbBridgeListener *m_listener = nullptr;
    std::optional<int> m_textureId;
};
