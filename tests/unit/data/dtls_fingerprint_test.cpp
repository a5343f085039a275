// SPDX-License-Identifier: MIT
#include "data/services/webrtc/dtls_fingerprint.h"

#include "support/qt_printers.h"
#include "support/test_certificate.h"

#include <gtest/gtest.h>

namespace {

// Checks that a certificate's SHA-256 fingerprint comes out the same however its PEM text ends its
// lines, and that fingerprints are collected from a session description. ofCertificate gives
// nullopt for text that holds no decodable certificate, while announcedIn gives a set, empty when
// nothing matches.
const QString &certificate = TestCertificate::pem;
const QString &certificateFingerprint = TestCertificate::sha256Fingerprint;

TEST(DtlsFingerprintTest, HashesTheCertificateOfAPemText)
{
    EXPECT_EQ(DtlsFingerprint::ofCertificate(certificate), certificateFingerprint);
    // Lines ending in CRLF, as some peers write them.
    QString crlf = certificate;
    crlf.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    EXPECT_EQ(DtlsFingerprint::ofCertificate(crlf), certificateFingerprint);
    EXPECT_EQ(DtlsFingerprint::ofCertificate(QString()), std::nullopt);
    // The BEGIN and END lines are in order here, but % is not in the Base64 alphabet, so there is
    // no certificate to hash.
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
    // The set has two entries for three sha-256 lines: ab:cd:ef is raised to upper case and merges
    // with AB:CD:EF. The last line ends in a bare LF and is still read.
    EXPECT_EQ(DtlsFingerprint::announcedIn(sdp),
        (std::set<QString> { QStringLiteral("AB:CD:EF"), QStringLiteral("01:02:03") }));
    EXPECT_TRUE(DtlsFingerprint::announcedIn(QStringLiteral("v=0\r\na=fingerprint:sha-1 11:22\r\n")).empty());
}

} // namespace
