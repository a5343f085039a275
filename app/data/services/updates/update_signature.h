// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

// Ed25519, as the release tooling signs the feed and each package: a
// detached 64-byte signature over the exact bytes.
namespace UpdateSignature {
// `publicKey` is the raw 32-byte key. False for any key, signature or
// message that does not verify, never an exception.
bool verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);
} // namespace UpdateSignature
