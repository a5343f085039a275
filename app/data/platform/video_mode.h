// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>
#include <vector>

// A capture mode: size and whole frames per second.
struct VideoMode {
    int width = 0;
    int height = 0;
    int frameRate = 0;

    friend bool operator==(const VideoMode &, const VideoMode &) = default;

    // "1280x720@30"
    QString text() const;
    static std::optional<VideoMode> parse(const QString &text);
    // A comma-separated list; malformed entries are skipped.
    static std::vector<VideoMode> parseList(const QString &text);
};
