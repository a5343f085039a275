// SPDX-License-Identifier: MIT
#include "data/services/webrtc/peer_certificate_check.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

// A throwaway self-signed certificate and its SHA-256 fingerprint (the same
// pair the fingerprint test checks against openssl).
const QString certificate = QStringLiteral(R"(-----BEGIN CERTIFICATE-----
MIIBczCCARmgAwIBAgIUS4PrJK/riEc30TxAwqodky4EKc8wCgYIKoZIzj0EAwIw
DzENMAsGA1UEAwwEdGVzdDAeFw0yNjEyMTUwNjI3NDFaFw0yNjEyMTYwNjI3NDFa
MA8xDTALBgNVBAMMBHRlc3QwWTATBgcqhkjOPQIBBggqhkjOPQMBBwNCAARBQ5Q1
w5u8VuWETAPc5Ndtlxiy/E3BQQ3ZXRF4gDefkIuU+5pD4lnBa/EDqPIvwH+ttEkA
fLCRCa8oijy/fRPso1MwUTAdBgNVHQ4EFgQUoe+zLs8fEHsTMEzSYj5StFbMPJow
HwYDVR0jBBgwFoAUoe+zLs8fEHsTMEzSYj5StFbMPJowDwYDVR0TAQH/BAUwAwEB
/zAKBggqhkjOPQQDAgNIADBFAiAjVrlFjxm9d3vur08rWNo0XM5XoZ8X4iT0wNf/
884yuAIhAM4Dqbk/6+F6CDjHdXJKw4zHoywtw3bmNtYN13P+sB/E
-----END CERTIFICATE-----
)");
const QString fingerprint
    = QStringLiteral("B7:9C:DE:64:04:DE:CD:35:83:16:05:F4:5F:18:27:4B:33:DE:54:E5:02:DD:2F:DF:7B:98:EA:C8:7B:6F:75:AF");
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
