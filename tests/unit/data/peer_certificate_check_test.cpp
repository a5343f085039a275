// SPDX-License-Identifier: MIT
#include "data/services/webrtc/peer_certificate_check.h"

#include "support/qt_printers.h"
#include "support/test_certificate.h"

#include <gtest/gtest.h>

namespace {

const QString &certificate = TestCertificate::pem;
const QString &fingerprint = TestCertificate::sha256Fingerprint;
const QString otherFingerprint = QStringLiteral("00:11:22:33");
const std::optional<QString> unused; // a transport the bundle left without a handshake
const std::optional<QString> unreadable = QStringLiteral("-----BEGIN CERTIFICATE-----\n%%\n-----END CERTIFICATE-----");

struct Case {
    const char *what;
    std::vector<std::optional<QString>> shown;
    std::set<QString> announced;
    bool matches;
};

TEST(PeerCertificateCheckTest, PeerPassesOnlyWhenEveryShownCertificateWasAnnounced)
{
    const std::vector<Case> cases {
        { "the announced certificate", { certificate }, { fingerprint }, true },
        { "one of several announced", { certificate }, { otherFingerprint, fingerprint }, true },
        { "bundled: other transports unused", { unused, certificate, unused }, { fingerprint }, true },
        { "a certificate nobody announced", { certificate }, { otherFingerprint }, false },
        { "nothing announced", { certificate }, {}, false },
        { "one good, one unreadable", { certificate, unreadable }, { fingerprint }, false },
        { "an unreadable certificate", { unreadable }, { fingerprint }, false },
        { "no certificate shown yet", { unused, unused }, { fingerprint }, false },
        { "no transport", {}, { fingerprint }, false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(PeerCertificateCheck::matches(c.shown, c.announced), c.matches) << c.what;
}

} // namespace
