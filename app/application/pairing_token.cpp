// SPDX-License-Identifier: MIT
#include "application/pairing_token.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <array>

QString newPairingToken()
{
    // 18 random bytes are exactly 24 base64url characters, with no padding.
    std::array<quint32, 5> words {};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), 18);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
