// SPDX-License-Identifier: MIT
#include "domain/models/camera_quality_profile.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

QStringList ids(const std::vector<const CameraQualityProfile *> &chain)
{
    QStringList out;
    for (const CameraQualityProfile *profile : chain)
        out << profile->id;
    return out;
}

TEST(CameraQualityProfile, TableRunsFromLowestToHighestDemand)
{
    const auto table = CameraQualityProfile::profiles();
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[0].id, QStringLiteral("720p30"));
    EXPECT_EQ(table[1].label, QStringLiteral("720p 60 FPS"));
    EXPECT_EQ(table[2].description, QStringLiteral("1920×1080 • Crisp Full HD"));
    EXPECT_EQ(table[3].width, 1920);
    EXPECT_EQ(table[3].height, 1080);
    EXPECT_EQ(table[3].frameRate, 60);
}

TEST(CameraQualityProfile, FromIdResolvesLegacyAndUnknownIds)
{
    const std::pair<std::optional<QString>, const char *> cases[] = {
        { QStringLiteral("720p"), "720p30" },
        { QStringLiteral("1080p"), "1080p30" },
        { QStringLiteral("4K"), "1080p30" },
        { QStringLiteral("4k30"), "1080p30" },
        { QStringLiteral("4k60"), "1080p30" },
        { QStringLiteral("4k"), "1080p30" },
        { QStringLiteral("1080P"), "1080p30" },
        { QString(), "1080p30" },
        { std::nullopt, "1080p30" },
        { QStringLiteral("720p60"), "720p60" },
        { QStringLiteral("1080p60"), "1080p60" },
        { QStringLiteral("720P30"), "1080p30" },
    };
    for (const auto &[id, expected] : cases)
        EXPECT_EQ(CameraQualityProfile::fromId(id).id, QString::fromLatin1(expected))
            << id.value_or("<absent>").toStdString();
}

TEST(CameraQualityProfile, FallbackChainWalksDownBestFirst)
{
    const auto &fromId = [](const char *id) -> const CameraQualityProfile & {
        return CameraQualityProfile::fromId(QString::fromLatin1(id));
    };
    EXPECT_EQ(ids(CameraQualityProfile::fallbackChain(fromId("1080p60"))),
        QStringList({ "1080p60", "1080p30", "720p60", "720p30" }));
    EXPECT_EQ(
        ids(CameraQualityProfile::fallbackChain(fromId("1080p30"))), QStringList({ "1080p30", "720p60", "720p30" }));
    EXPECT_EQ(ids(CameraQualityProfile::fallbackChain(fromId("720p30"))), QStringList({ "720p30" }));
}

} // namespace
