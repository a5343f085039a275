// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/updates/appcast_item.h"

#include <QByteArray>

#include <optional>
#include <vector>

// The Linux update feed, in the appcast form: an RSS channel whose items name
// a release (sparkle:version, as an element or on the enclosure), its notes
// (sparkle:releaseNotesLink) and an enclosure with url, length and
// sparkle:edSignature.
class AppcastFeed {
public:
    static constexpr qint64 maxBytes = 1024 * 1024;

    // Throws FormatError when the text is no appcast (not XML, too large, no
    // channel). An item without a usable version, length or HTTPS package
    // address is left out: one bad entry does not hide the others. One with
    // a missing or malformed signature stays, with an empty signature, so
    // that its check fails.
    static AppcastFeed parse(const QByteArray &xml);

    const std::vector<AppcastItem> &items() const { return m_items; }
    // The highest release above `running`, if any.
    std::optional<AppcastItem> newestAbove(const ReleaseVersion &running) const;

private:
    std::vector<AppcastItem> m_items;
};
