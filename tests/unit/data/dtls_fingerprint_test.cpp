// SPDX-License-Identifier: MIT
#include "data/services/webrtc/dtls_fingerprint.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

// A throwaway self-signed certificate and what `openssl x509 -fingerprint
// -sha256` says of it.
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
const QString certificateFingerprint
    = QStringLiteral("B7:9C:DE:64:04:DE:CD:35:83:16:05:F4:5F:18:27:4B:33:DE:54:E5:02:DD:2F:DF:7B:98:EA:C8:7B:6F:75:AF");

TEST(DtlsFingerprintTest, HashesTheCertificateOfAPemText)
{
    EXPECT_EQ(DtlsFingerprint::ofCertificate(certificate), certificateFingerprint);
    // Lines ending in CRLF, as some peers write them.
    QString crlf = certificate;
    crlf.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    EXPECT_EQ(DtlsFingerprint::ofCertificate(crlf), certificateFingerprint);
    EXPECT_EQ(DtlsFingerprint::ofCertificate(QString()), std::nullopt);
    EXPECT_EQ(
        DtlsFingerprint::ofCertificate(QStringLiteral("-----BEGIN CERTIFICATE-----\n%%\n-----END CERTIFICATE-----")),
        std::nullopt);
}

TEST(DtlsFingerprintTest, ReadsOnlySha256FingerprintsFromADescription)
{
    const QString sdp = QStringLiteral("v=0\r\n"
                                       "a=fingerprint:sha-256 ab:cd:ef\r\n"
                                       "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
                                       "a=fingerprint:SHA-256 AB:CD:EF\r\n"
                                       "a=fingerprint:sha-1 11:22:33\r\n"
                                       "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
                                       "a=fingerprint:sha-256 01:02:03\n");
    EXPECT_EQ(DtlsFingerprint::announcedIn(sdp),
        (std::set<QString> { QStringLiteral("AB:CD:EF"), QStringLiteral("01:02:03") }));
    EXPECT_TRUE(DtlsFingerprint::announcedIn(QStringLiteral("v=0\r\na=fingerprint:sha-1 11:22\r\n")).empty());
}

} // namespace
