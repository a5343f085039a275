// SPDX-License-Identifier: MIT
#include "domain/models/camera_page_link.h"

#include "domain/models/pairing_info.h"

#include <utility>

CameraPageLink::CameraPageLink(
    QString host, int port, QString token, QString quality, QString sha256Fingerprint, int signalingPort)
    : m_host(std::move(host)),
      m_port(port),
      m_token(std::move(token)),
      m_quality(std::move(quality)),
      m_sha256Fingerprint(std::move(sha256Fingerprint)),
      m_signalingPort(signalingPort)
{
}

CameraPageLink CameraPageLink::overUsbTunnel(int port, QString token, QString quality)
{
    CameraPageLink link(QStringLiteral("localhost"), port, std::move(token), std::move(quality), QString(), port);
    link.m_overUsbTunnel = true;
    return link;
}

QString CameraPageLink::uriText() const
{
    if (m_overUsbTunnel) {
        return QStringLiteral("http://localhost:") + QString::number(m_port) + QStringLiteral("/#token=")
            + QString::fromLatin1(PairingInfo::encodeQueryComponent(m_token)) + QStringLiteral("&quality=")
            + QString::fromLatin1(PairingInfo::encodeQueryComponent(m_quality));
    }
    const QString host = m_host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(m_host) : m_host;
    // Joined, not arg()-chained: an encoded value holds "%3"-like text that a
    // later arg() would take for its own marker.
    return QStringLiteral("https://") + host + u':' + QString::number(m_port) + QStringLiteral("/#token=")
        + QString::fromLatin1(PairingInfo::encodeQueryComponent(m_token)) + QStringLiteral("&quality=")
        + QString::fromLatin1(PairingInfo::encodeQueryComponent(m_quality)) + QStringLiteral("&port=")
        + QString::number(m_signalingPort);
}
