// SPDX-License-Identifier: MIT
#include "data/platform/video_mode.h"

#include <QRegularExpression>

// Converts capture modes to and from text; parseList() hands each comma-separated part to parse(),
// so both accept the same form.
QString VideoMode::text() const
{
    return QStringLiteral("%1x%2@%3").arg(width).arg(height).arg(frameRate);
}

std::optional<VideoMode> VideoMode::parse(const QString &text)
{
    // At most five digits keeps toInt() within range, and the outer \s* permits a space after a
    // list's comma.
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{1,5})x(\\d{1,5})@(\\d{1,3})\\s*$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    VideoMode mode { match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt() };
    // The pattern admits zeros, so "0x720@30" matches but is rejected here.
    if (mode.width <= 0 || mode.height <= 0 || mode.frameRate <= 0)
        return std::nullopt;
    return mode;
}

std::vector<VideoMode> VideoMode::parseList(const QString &text)
{
    std::vector<VideoMode> modes;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (auto mode = parse(part))
            modes.push_back(*mode);
    }
    return modes;
}
