// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/link_transport.h"
#include "domain/models/network_device.h"
#include "domain/models/usb_device.h"

#include <QString>

class SessionController;

// The receiver screen's calls into the controller's receiver and USB session
// flows, in one place. QML cannot await a coroutine, so each call runs
// detached and its failure is logged; the controller's status carries what
// the user sees.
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
