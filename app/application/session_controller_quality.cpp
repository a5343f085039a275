// SPDX-License-Identifier: MIT
// The controller's quality rules: what a USB camera allows, and recognising
// the quality of the stream that arrives.
#include "application/session_controller.h"

#include "application/settings_keys.h"
#include "data/platform/settings_store.h"
#include "data/services/virtual_camera_service.h"

#include <QPointer>

#include <algorithm>

const CameraQualityProfile &SessionController::qualityProfile() const
{
    return CameraQualityProfile::fromId(m_quality);
}

QString SessionController::qualityLabel() const
{
    return qualityProfile().label;
}

std::vector<const CameraQualityProfile *> SessionController::availableQualityProfiles() const
{
    const auto table = CameraQualityProfile::profiles();
    std::vector<const CameraQualityProfile *> all;
    for (const CameraQualityProfile &profile : table)
        all.push_back(&profile);
    if (!m_profileMask || *m_profileMask == 0)
        return all;
    std::vector<const CameraQualityProfile *> allowed;
    for (std::size_t row = 0; row < all.size(); ++row) {
        if (*m_profileMask & (1 << row))
            allowed.push_back(all[row]);
    }
    // A mask of bits that name no profile says nothing usable: offer everything.
    return allowed.empty() ? all : allowed;
}

QCoro::Task<> SessionController::clampQualityToCapabilities()
{
    const std::vector<const CameraQualityProfile *> available = availableQualityProfiles();
    const auto offers = [&available](const QString &id) {
        return std::any_of(available.begin(), available.end(), [&id](auto *profile) { return profile->id == id; });
    };
    if (offers(m_quality))
        co_return;

    // The best allowed profile that asks no more than the current one, in
    // size and in rate; failing that, the least demanding allowed one.
    const CameraQualityProfile &current = CameraQualityProfile::fromId(m_quality);
    const CameraQualityProfile *chosen = available.front();
    for (const CameraQualityProfile *profile : available) {
        if (profile->width <= current.width && profile->frameRate <= current.frameRate)
            chosen = profile;
    }
    const QString chosenId = chosen->id;
    m_quality = chosenId;
    if (m_streamQuality && !offers(*m_streamQuality))
        m_streamQuality = chosenId;

    QPointer<SessionController> guard(this);
    co_await m_services.virtualCamera->setQuality(chosenId);
    if (!guard)
        co_return;
    co_await m_services.settings->setString(SettingsKeys::quality, chosenId);
}

void SessionController::updateQualityFromDimensions(
    std::optional<int> width, std::optional<int> height, std::optional<int> frameRate)
{
    if (!width || !height || *width == 0 || *height == 0)
        return;
    for (const CameraQualityProfile &profile : CameraQualityProfile::profiles()) {
        if (profile.width == *width && profile.height == *height && (!frameRate || profile.frameRate == *frameRate)) {
            m_streamQuality = profile.id;
            break;
        }
    }
    notify();
}
