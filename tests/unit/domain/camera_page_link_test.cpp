// SPDX-License-Identifier: MIT
#include "domain/models/camera_page_link.h"

#include "domain/models/pairing_info.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

TEST(CameraPageLinkTest, CarriesTheTokenQualityAndSignalingPortInTheFragmentOnly)
{
    const struct {
        QString host;
        QString expected;
    } cases[] = {
        { QStringLiteral("192.168.1.20"),
            QStringLiteral("https://192.168.1.20:8091/#token=Kq3v-X9_m&quality=720p60&port=8090") },
        { QStringLiteral("fe80::1"),
            QStringLiteral("https://[fe80::1]:8091/#token=Kq3v-X9_m&quality=720p60&port=8090") },
    };
    for (const auto &c : cases) {
        const CameraPageLink link(
            c.host, 8091, QStringLiteral("Kq3v-X9_m"), QStringLiteral("720p60"), QStringLiteral("AB:CD"), 8090);
        EXPECT_EQ(link.uriText(), c.expected);
        // Nothing before the fragment holds the token: no request line can log it.
        EXPECT_FALSE(link.uriText().section(QLatin1Char('#'), 0, 0).contains(QStringLiteral("Kq3v")));
    }
    // A token with characters outside base64url is percent-encoded, not cut.
    const CameraPageLink odd(
        QStringLiteral("10.0.0.2"), 8091, QStringLiteral("a&b=c"), QStringLiteral("720p30"), {}, 8090);
    EXPECT_EQ(odd.uriText(), QStringLiteral("https://10.0.0.2:8091/#token=a%26b%3Dc&quality=720p30&port=8090"));
}

// The address a receiver shows is the pairing a Kestrova camera joins: the
// same host, token and quality, and the app signalling port, not the page's.
TEST(CameraPageLinkTest, ParsesAsThePairingOfTheSameReceiver)
{
    const struct {
        QString host;
        int signalingPort;
        QString quality;
    } cases[] = {
        { QStringLiteral("192.168.1.20"), 8090, QStringLiteral("720p30") },
        { QStringLiteral("fe80::1"), 8090, QStringLiteral("1080p60") },
        { QStringLiteral("studio-pc.local"), 40123, QStringLiteral("Büro & Co=1+2%") },
    };
    const QString token = QStringLiteral("Kq3vX9mT2pLw8RfZ4nBc7HdY");
    for (const auto &c : cases) {
        const CameraPageLink page(c.host, 8091, token, c.quality, QStringLiteral("AB:CD"), c.signalingPort);
        EXPECT_EQ(PairingInfo::parse(page.uriText()),
            PairingInfo(c.host, c.signalingPort, token, LinkTransport::wifi, c.quality))
            << page.uriText().toStdString();
    }
}

} // namespace
