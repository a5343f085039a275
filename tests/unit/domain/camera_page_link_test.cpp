// SPDX-License-Identifier: MIT
#include "domain/models/camera_page_link.h"

#include <gtest/gtest.h>

namespace {

TEST(CameraPageLinkTest, CarriesTheTokenAndQualityInTheFragmentOnly)
{
    const struct {
        QString host;
        QString expected;
    } cases[] = {
        { QStringLiteral("192.168.1.20"), QStringLiteral("https://192.168.1.20:8091/#token=Kq3v-X9_m&quality=720p60") },
        { QStringLiteral("fe80::1"), QStringLiteral("https://[fe80::1]:8091/#token=Kq3v-X9_m&quality=720p60") },
    };
    for (const auto &c : cases) {
        const CameraPageLink link(c.host, 8091, QStringLiteral("Kq3v-X9_m"), QStringLiteral("720p60"), QStringLiteral("AB:CD"));
        EXPECT_EQ(link.uriText(), c.expected);
        // Nothing before the fragment holds the token: no request line can log it.
        EXPECT_FALSE(link.uriText().section(QLatin1Char('#'), 0, 0).contains(QStringLiteral("Kq3v")));
    }
    // A token with characters outside base64url is percent-encoded, not cut.
    const CameraPageLink odd(QStringLiteral("10.0.0.2"), 8091, QStringLiteral("a&b=c"), QStringLiteral("720p30"), {});
    EXPECT_EQ(odd.uriText(), QStringLiteral("https://10.0.0.2:8091/#token=a%26b%3Dc&quality=720p30"));
}

} // namespace
