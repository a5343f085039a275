// SPDX-License-Identifier: MIT
#include "data/services/webrtc/dtls_fingerprint.h"

#include <QCryptographicHash>
#include <QStringList>

namespace DtlsFingerprint {

// Collects the SHA-256 fingerprints an SDP text announces and computes the one of a PEM
// certificate, both as upper-case hex with colons, so that a plain string lookup can match one
// against the other.
std::set<QString> announcedIn(const QString &sdp)
{
    static const QString attribute = QStringLiteral("a=fingerprint:");
    std::set<QString> found;
    for (QString line : sdp.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (!line.startsWith(attribute))
            continue;
        const QStringList parts = line.mid(attribute.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() == 2 && parts[0].compare(QLatin1String("sha-256"), Qt::CaseInsensitive) == 0)
            found.insert(parts[1].toUpper());
    }
    return found;
}

std::optional<QString> ofCertificate(const QString &pem)
{
    static const QString begin = QStringLiteral("-----BEGIN CERTIFICATE-----");
    static const QString end = QStringLiteral("-----END CERTIFICATE-----");
    const qsizetype from = pem.indexOf(begin);
    // The end marker is sought after the begin marker, so an earlier one is ignored and the first
    // certificate is taken.
    const qsizetype to = from < 0 ? -1 : pem.indexOf(end, from);
    if (to < 0)
        return std::nullopt;
    QByteArray body = pem.mid(from + begin.size(), to - from - begin.size()).toLatin1();
    // Line breaks and spaces must go first: the strict decoding below fails on characters outside
    // the Base64 alphabet.
    body.replace('\n', QByteArray()).replace('\r', QByteArray()).replace(' ', QByteArray());
    const QByteArray::FromBase64Result der
        = QByteArray::fromBase64Encoding(body, QByteArray::AbortOnBase64DecodingErrors);
    if (!der || der.decoded.isEmpty())
        return std::nullopt;
    // Bytes 0x0a 0xff become "0A:FF", the form announcedIn stores.
    return QString::fromLatin1(QCryptographicHash::hash(der.decoded, QCryptographicHash::Sha256).toHex(':').toUpper());
}

} // namespace DtlsFingerprint
