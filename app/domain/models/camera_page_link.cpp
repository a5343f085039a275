// SPDX-License-Identifier: MIT
#include "domain/models/camera_page_link.h"

#include "domain/models/pairing_info.h"

#include <utility>

CameraPageLink::CameraPageLink(QString host, int port, QString token, QString quality, QString sha256Fingerprint)
    : m_host(std::move(host)),
      m_port(port),
      m_token(std::move(token)),
      m_quality(std::move(quality)),
      m_sha256Fingerprint(std::move(sha256Fingerprint))
{
}

QString CameraPageLink::uriText() const
{
    const QString host = m_host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(m_host) : m_host;
    return QStringLiteral("https://%1:%2/#token=%3&quality=%4")
        .arg(host)
        .arg(m_port)
        .arg(QString::fromLatin1(PairingInfo::encodeQueryComponent(m_token)),
            QString::fromLatin1(PairingInfo::encodeQueryComponent(m_quality)));
}
