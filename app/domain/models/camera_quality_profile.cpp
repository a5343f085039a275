// SPDX-License-Identifier: MIT
#include "domain/models/camera_quality_profile.h"

#include <array>

namespace {

const std::array<CameraQualityProfile, 4> kProfiles { {
    { QStringLiteral("720p30"), QStringLiteral("720p 30 FPS"), 1280, 720, 30,
        QStringLiteral("1280×720 • Smooth and efficient") },
    { QStringLiteral("720p60"), QStringLiteral("720p 60 FPS"), 1280, 720, 60,
        QStringLiteral("1280×720 • Fluid motion") },
    { QStringLiteral("1080p30"), QStringLiteral("1080p 30 FPS"), 1920, 1080, 30,
        QStringLiteral("1920×1080 • Crisp Full HD") },
    { QStringLiteral("1080p60"), QStringLiteral("1080p 60 FPS"), 1920, 1080, 60,
        QStringLiteral("1920×1080 • Full HD with fluid motion") },
} };

constexpr std::size_t kDefaultRow = 2;

// Ids written by earlier versions of the app; matched exactly, case included.
QString rewriteLegacyId(const QString &id)
{
    if (id == QStringLiteral("720p"))
        return QStringLiteral("720p30");
    if (id == QStringLiteral("1080p") || id == QStringLiteral("4K") || id == QStringLiteral("4k30")
        || id == QStringLiteral("4k60"))
        return QStringLiteral("1080p30");
    return id;
}

} // namespace

std::span<const CameraQualityProfile> CameraQualityProfile::profiles()
{
    return kProfiles;
}

const CameraQualityProfile &CameraQualityProfile::defaultProfile()
{
    return kProfiles[kDefaultRow];
}

const CameraQualityProfile &CameraQualityProfile::fromId(const std::optional<QString> &id)
{
    if (!id)
        return defaultProfile();
    const QString resolved = rewriteLegacyId(*id);
    for (const CameraQualityProfile &profile : kProfiles) {
        if (profile.id == resolved)
            return profile;
    }
    return defaultProfile();
}

std::vector<const CameraQualityProfile *> CameraQualityProfile::fallbackChain(const CameraQualityProfile &profile)
{
    std::vector<const CameraQualityProfile *> chain;
    for (auto row = kProfiles.rbegin(); row != kProfiles.rend(); ++row) {
        if (!chain.empty() || row->id == profile.id)
            chain.push_back(&*row);
    }
    return chain;
}
