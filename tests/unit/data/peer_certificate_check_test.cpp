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
    PeerCertificateCheck::Verdict verdict;
};

constexpr auto matches = PeerCertificateCheck::Verdict::matches;
constexpr auto notShownYet = PeerCertificateCheck::Verdict::notShownYet;
constexpr auto mismatch = PeerCertificateCheck::Verdict::mismatch;

TEST(PeerCertificateCheckTest, PeerPassesOnlyWhenEveryShownCertificateWasAnnounced)
{
    const std::vector<Case> cases {
        { "the announced certificate", { certificate }, { fingerprint }, matches },
        { "one of several announced", { certificate }, { otherFingerprint, fingerprint }, matches },
        { "bundled: other transports unused", { unused, certificate, unused }, { fingerprint }, matches },
        { "a certificate nobody announced", { certificate }, { otherFingerprint }, mismatch },
        { "nothing announced", { certificate }, {}, mismatch },
        { "one good, one unreadable", { certificate, unreadable }, { fingerprint }, mismatch },
        { "an unreadable certificate", { unreadable }, { fingerprint }, mismatch },
        { "no certificate shown yet", { unused, unused }, { fingerprint }, notShownYet },
        { "no transport", {}, { fingerprint }, notShownYet },
    };
    for (const Case &c : cases)
        EXPECT_EQ(PeerCertificateCheck::judge(c.shown, c.announced), c.verdict) << c.what;
}

} // namespace
