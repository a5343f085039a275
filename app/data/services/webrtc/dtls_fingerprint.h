// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>
#include <set>

// The engine accepts any certificate in the DTLS handshake; what ties the
// peer's certificate to the peer we negotiated with is the SHA-256
// fingerprint its session description announced. Fingerprints here are
// upper-case hex pairs joined by colons, as session descriptions write them.
namespace DtlsFingerprint {

// Every SHA-256 fingerprint the description announces, session- or
// media-level; other hash algorithms are left out.
std::set<QString> announcedIn(const QString &sdp);

// The SHA-256 fingerprint of a PEM certificate; none when the text holds no
// certificate.
std::optional<QString> ofCertificate(const QString &pem);

} // namespace DtlsFingerprint
