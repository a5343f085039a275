// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// How a remembered camera proves it holds its key: an ECDSA P-256 signature
// with SHA-256, in the raw r‖s form browsers make, over a nonce this
// receiver chose, bound to the receiver's certificate fingerprint and to the
// origin the camera speaks from. A proof made for another receiver or
// another origin never passes here.
namespace CameraKeyProof {

// The origin a desktop camera signs, which sends no Origin of its own.
inline constexpr char appOrigin[] = "kestrova-app";

QByteArray signedBytes(const QByteArray &nonce, const QString &receiverFingerprint, const QString &origin);

// Whether `publicKey` is the DER SubjectPublicKeyInfo of a P-256 key, and
// nothing after it.
bool isUsablePublicKey(const QByteArray &publicKey);

// Whether `signature` (64 bytes, r‖s) signs `message` under `publicKey`.
// Any malformed input is simply no proof.
bool verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);

} // namespace CameraKeyProof
