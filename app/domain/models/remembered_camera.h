// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// A camera this receiver paired with once and admits again without a code.
// It holds no secret: the camera keeps its private key, the receiver only
// the public half it checks the camera's proofs with.
struct RememberedCamera {
    // 22 base64url characters, 128 random bits; how the camera names itself.
    QString id;
    // What the camera called itself ("Pixel 7 · Chrome").
    QString name;
    // The DER SubjectPublicKeyInfo of its ECDSA P-256 key.
    QByteArray publicKey;
    QDateTime firstSeen;
    QDateTime lastSeen;

    friend bool operator==(const RememberedCamera &, const RememberedCamera &) = default;
};
