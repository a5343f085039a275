// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/link_transport.h"
#include "domain/models/network_device.h"
#include "domain/models/usb_device.h"

#include <QString>

class SessionController;

// The receiver screen's calls into the controller's receiver and USB session
// flows, in one place. The USB phone flows (choosing a phone, retrying the
// cable link) are not in the controller yet: until they are, those two calls
// only log, and this is the only file that changes when they land.
class ReceiverSessionCalls {
public:
    static void startReceiver(SessionController &controller, LinkTransport transport);
    static void refreshNetworkDevices(SessionController &controller);
    static void selectNetworkDevice(SessionController &controller, NetworkDevicePtr device);
    static void selectUsbDevice(SessionController &controller, UsbDevicePtr device);
    static void retryUsbConnection(SessionController &controller);
    static void requestQuality(SessionController &controller, const QString &id);
    static QString streamQualityLabel(const SessionController &controller);
};
