// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// A throwaway self-signed certificate and what `openssl x509 -fingerprint
// -sha256` says of it, for the tests of the DTLS peer check.
namespace TestCertificate {
inline const QString pem = QStringLiteral(R"(-----BEGIN CERTIFICATE-----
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
inline const QString sha256Fingerprint
    = QStringLiteral("B7:9C:DE:64:04:DE:CD:35:83:16:05:F4:5F:18:27:4B:33:DE:54:E5:02:DD:2F:DF:7B:98:EA:C8:7B:6F:75:AF");
} // namespace TestCertificate
