// SPDX-License-Identifier: MIT
#include "domain/models/orientation_mode.h"

QString orientationModeName(OrientationMode mode)
{
    switch (mode) {
    case OrientationMode::automatic:
        return QStringLiteral("auto");
    case OrientationMode::portrait:
        return QStringLiteral("portrait");
    case OrientationMode::landscape:
        return QStringLiteral("landscape");
    case OrientationMode::reversePortrait:
        return QStringLiteral("reversePortrait");
    case OrientationMode::reverseLandscape:
        return QStringLiteral("reverseLandscape");
    }
    return {};
}

std::optional<OrientationMode> orientationModeFromName(QStringView name)
{
    for (OrientationMode mode : { OrientationMode::automatic, OrientationMode::portrait, OrientationMode::landscape,
             OrientationMode::reversePortrait, OrientationMode::reverseLandscape }) {
        if (name == orientationModeName(mode))
            return mode;
    }
    return std::nullopt;
}

int orientationModeRotation(OrientationMode mode)
{
    switch (mode) {
    case OrientationMode::landscape:
        return 90;
    case OrientationMode::reversePortrait:
        return 180;
    case OrientationMode::reverseLandscape:
        return 270;
    case OrientationMode::automatic:
    case OrientationMode::portrait:
        break;
    }
    return 0;
}
