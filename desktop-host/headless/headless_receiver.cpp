// SPDX-License-Identifier: MIT
#include "headless/headless_receiver.h"

#include "application/session_controller.h"
#include "domain/models/network_device.h"
#include "headless/terminal_qr_code.h"

#include <QPointer>

HeadlessReceiver::HeadlessReceiver(SessionController &controller, bool json, QString interfaceName, QString quality,
    QString transport, QObject *parent)
    : HeadlessSession(controller, json, parent),
      m_interfaceName(std::move(interfaceName)),
      m_quality(std::move(quality)),
      m_transport(std::move(transport))
{
}

QCoro::Task<> HeadlessReceiver::start()
{
    QPointer<HeadlessReceiver> guard(this);
    SessionController &c = controller();
    if (!m_quality.isEmpty()) {
        // Outside a live camera session this only selects and stores the
        // quality, which the pairing link then carries.
        co_await c.setQuality(m_quality);
        if (!guard)
            co_return;
    }
    if (m_transport == QLatin1String("usb")) {
        co_await c.startReceiver(LinkTransport::usb);
        co_return;
    }
    if (m_interfaceName.isEmpty()) {
        co_await c.startReceiver(LinkTransport::wifi);
        co_return;
    }
    co_await c.refreshNetworkDevices();
    if (!guard)
        co_return;
    NetworkDevicePtr chosen;
    for (const NetworkDevicePtr &device : c.networkDevices()) {
        if (device->name() == m_interfaceName) {
            chosen = device;
            break;
        }
    }
    if (!chosen) {
        say(QStringLiteral("Kestrova: no usable interface named %1").arg(m_interfaceName));
        end(1);
        co_return;
    }
    // Choosing an interface is remembered, as in the window, and (re)starts
    // the receiver on it.
    co_await c.selectNetworkDevice(chosen);
    if (!guard)
        co_return;
    co_await c.startReceiver(LinkTransport::wifi);
}

QCoro::Task<> HeadlessReceiver::changeQuality(QString id)
{
    co_await controller().requestQuality(id);
}

VideoRenderer *HeadlessReceiver::videoRenderer() const
{
    return controller().remoteRenderer();
}

std::optional<QString> HeadlessReceiver::videoQuality() const
{
    return controller().qualityChoice().streamQuality()
        ? controller().qualityChoice().streamQuality()
        : std::optional<QString>(controller().qualityChoice().quality());
}

void HeadlessReceiver::showPairingLink(const QString &link) const
{
    if (json())
        return;
    say(QStringLiteral("Scan this code with the camera, or pass the link to `kestrova send`:"));
    const QString code = TerminalQrCode::render(link);
    if (!code.isEmpty())
        say(code);
    say(link);
}
