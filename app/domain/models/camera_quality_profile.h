// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>
#include <span>
#include <vector>

// A capture quality: the resolution and frame rate a camera opens at and a
// receiver asks for. Exactly the four profiles of `profiles()` exist.
class CameraQualityProfile {
public:
    const QString id;
    const QString label;
    const int width;
    const int height;
    const int frameRate;
    const QString description;

    // Lowest to highest demand; bit i of a profile mask stands for row i.
    static std::span<const CameraQualityProfile> profiles();
    static const CameraQualityProfile &defaultProfile();

    // Always a profile of the table: ids of earlier versions are rewritten,
    // unknown or absent ids give the default.
    static const CameraQualityProfile &fromId(const std::optional<QString> &id);

    // The profile itself, then every lower row, best first.
    static std::vector<const CameraQualityProfile *> fallbackChain(const CameraQualityProfile &profile);

    // Profiles are table rows: identity is the id.
    friend bool operator==(const CameraQualityProfile &a, const CameraQualityProfile &b) { return a.id == b.id; }
};
