// SPDX-License-Identifier: MIT
#include "presentation/receiver_session_calls.h"

#include "application/session_controller.h"
#include "core/utils/run_detached.h"

// Forwards the receiver screen's requests to the session controller without keeping any state.
// Each action starts the controller's task and passes it to runDetached with a phrase naming the
// work, so the caller gets neither a result nor a completion signal.
void ReceiverSessionCalls::startReceiver(SessionController &controller, LinkTransport transport)
{
    runDetached(controller.startReceiver(transport), "starting the receiver");
}

void ReceiverSessionCalls::refreshNetworkDevices(SessionController &controller)
{
    runDetached(controller.refreshNetworkDevices(), "refreshing the networks");
}

void ReceiverSessionCalls::selectNetworkDevice(SessionController &controller, NetworkDevicePtr device)
{
    // The by-value pointer is moved on, so it is empty in this function afterwards.
    runDetached(controller.selectNetworkDevice(std::move(device)), "choosing the network");
}

void ReceiverSessionCalls::selectUsbDevice(SessionController &controller, UsbDevicePtr device)
{
    runDetached(controller.selectUsbDevice(std::move(device)), "choosing the phone");
}

void ReceiverSessionCalls::retryUsbConnection(SessionController &controller)
{
    runDetached(controller.retryUsbConnection(), "retrying the USB connection");
}

void ReceiverSessionCalls::requestQuality(SessionController &controller, const QString &id)
{
    runDetached(controller.requestQuality(id), "requesting a quality");
}

QString ReceiverSessionCalls::streamQualityLabel(const SessionController &controller)
{
    // A plain read that answers at once, so it needs no detached run.
    return controller.streamQualityLabel();
}
