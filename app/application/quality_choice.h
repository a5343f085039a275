// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/camera_quality_profile.h"

#include <QString>

#include <optional>
#include <vector>

// The quality rules of a session: the profile the user chose, the one the
// stream reports or shows, and which profiles a USB camera allows. Plain
// state and rules; saving and telling others is the controller's.
class QualityChoice {
public:
    // The chosen profile's id, always one of the table's.
    const QString &quality() const { return m_quality; }
    // What the other side reported or the stream's size shows; none until then.
    const std::optional<QString> &streamQuality() const { return m_streamQuality; }
    std::optional<int> profileMask() const { return m_profileMask; }

    const CameraQualityProfile &profile() const { return CameraQualityProfile::fromId(m_quality); }
    QString label() const { return profile().label; }
    // The label of the stream's quality, or of the chosen one until the
    // stream reports its own.
    QString streamLabel() const;
    // What the user may choose: the profiles a USB camera reported, or all.
    std::vector<const CameraQualityProfile *> available() const;

    // Ids of earlier versions resolve to the table's.
    void choose(const QString &id) { m_quality = CameraQualityProfile::fromId(id).id; }
    void setStreamQuality(std::optional<QString> id) { m_streamQuality = std::move(id); }
    // A USB camera's capability mask. When the chosen profile is no longer
    // allowed, the best allowed one that asks no more replaces it (and a
    // stream quality that is not allowed follows); answers whether it did.
    bool setProfileMask(int mask);
    // The stream's size (and, when known, rate) names the profile it matches.
    void takeStreamSize(std::optional<int> width, std::optional<int> height, std::optional<int> frameRate);
    // A renderer knows the size but not the rate: a 720p60 stream that the
    // camera reported stays 720p60 instead of becoming the first 720p row.
    void takeRenderedSize(int width, int height);

private:
    QString m_quality = CameraQualityProfile::defaultProfile().id;
    std::optional<QString> m_streamQuality;
    std::optional<int> m_profileMask;
};
