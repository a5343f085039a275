// SPDX-License-Identifier: MIT
#include "presentation/receiver_session_calls.h"

#include "application/session_controller.h"
#include "domain/models/camera_quality_profile.h"

#include <QDebug>

namespace {

void unavailable(const char *operation)
{
    qWarning().noquote()
        << QStringLiteral("Kestrova receiver: %1 is not in this build yet.").arg(QString::fromLatin1(operation));
}

} // namespace

void ReceiverSessionCalls::startReceiver(SessionController &, LinkTransport)
{
    unavailable("startReceiver");
}

void ReceiverSessionCalls::refreshNetworkDevices(SessionController &)
{
    unavailable("refreshNetworkDevices");
}

void ReceiverSessionCalls::selectNetworkDevice(SessionController &, NetworkDevicePtr)
{
    unavailable("selectNetworkDevice");
}

void ReceiverSessionCalls::selectUsbDevice(SessionController &, UsbDevicePtr)
{
    unavailable("selectUsbDevice");
}

void ReceiverSessionCalls::retryUsbConnection(SessionController &)
{
    unavailable("retryUsbConnection");
}

void ReceiverSessionCalls::requestQuality(SessionController &, const QString &)
{
    unavailable("requestQuality");
}

QString ReceiverSessionCalls::streamQualityLabel(const SessionController &controller)
{
    const std::optional<QString> &stream = controller.streamQuality();
    return CameraQualityProfile::fromId(stream ? stream : std::optional<QString>(controller.quality())).label;
}
