// SPDX-License-Identifier: MIT
#include "application/quality_choice.h"

#include <algorithm>

// Keeps the chosen quality apart from the quality the stream is reported to have, and shows the
// latter when it is known. A profile mask limits which profiles are on offer and may move the
// choice to another one. Stream and rendered sizes are matched back to a profile, and a size that
// fits none leaves the last known quality in place.
QString QualityChoice::streamLabel() const
{
    return CameraQualityProfile::fromId(m_streamQuality ? m_streamQuality : std::optional<QString>(m_quality)).label;
}

std::vector<const CameraQualityProfile *> QualityChoice::available() const
{
    const auto table = CameraQualityProfile::profiles();
    std::vector<const CameraQualityProfile *> all;
    for (const CameraQualityProfile &profile : table)
        all.push_back(&profile);
    // No mask, or a mask of zero, sets no limit.
    if (!m_profileMask || *m_profileMask == 0)
        return all;
    std::vector<const CameraQualityProfile *> allowed;
    for (std::size_t row = 0; row < all.size(); ++row) {
        // Bit n stands for row n of the profile table: a mask of 5 allows rows 0 and 2. Reordering
        // the table would change what a mask means.
        if (*m_profileMask & (1 << row))
            allowed.push_back(all[row]);
    }
    // A mask of bits that name no profile says nothing usable: offer everything.
    return allowed.empty() ? all : allowed;
}

bool QualityChoice::setProfileMask(int mask)
{
    m_profileMask = mask;
    const std::vector<const CameraQualityProfile *> allowed = available();
    const auto offers = [&allowed](const QString &id) {
        return std::any_of(allowed.begin(), allowed.end(), [&id](auto *profile) { return profile->id == id; });
    };
    if (offers(m_quality))
        return false;
    // The best allowed profile that asks no more than the current one, in
    // size and in rate; failing that, the least demanding allowed one.
    const CameraQualityProfile &current = profile();
    const CameraQualityProfile *chosen = allowed.front();
    // The last fit wins, so this relies on the table running from least to most demanding. With a
    // current profile 1920 wide at 30 frames and 1280 at 30 and 1920 at 60 allowed, the second
    // fails on rate and the first is chosen.
    for (const CameraQualityProfile *candidate : allowed) {
        if (candidate->width <= current.width && candidate->frameRate <= current.frameRate)
            chosen = candidate;
    }
    m_quality = chosen->id;
    if (m_streamQuality && !offers(*m_streamQuality))
        m_streamQuality = chosen->id;
    return true;
}

void QualityChoice::takeStreamSize(std::optional<int> width, std::optional<int> height, std::optional<int> frameRate)
{
    if (!width || !height || *width == 0 || *height == 0)
        return;
    for (const CameraQualityProfile &profile : CameraQualityProfile::profiles()) {
        // Without a frame rate the first profile of that size is taken.
        if (profile.width == *width && profile.height == *height && (!frameRate || profile.frameRate == *frameRate)) {
            m_streamQuality = profile.id;
            return;
        }
    }
}

void QualityChoice::takeRenderedSize(int width, int height)
{
    const CameraQualityProfile &reported = CameraQualityProfile::fromId(m_streamQuality);
    // A rendered size carries no frame rate. When the known profile already has this size it is
    // kept, as a new lookup could swap it for another profile of equal size and different rate.
    if (!(m_streamQuality && reported.width == width && reported.height == height))
        takeStreamSize(width, height, std::nullopt);
}
