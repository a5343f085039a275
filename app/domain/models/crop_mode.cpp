// SPDX-License-Identifier: MIT
#include "domain/models/crop_mode.h"

QString cropModeName(CropMode mode)
{
    switch (mode) {
    case CropMode::fit:
        return QStringLiteral("fit");
    case CropMode::fill:
        return QStringLiteral("fill");
    case CropMode::free:
        return QStringLiteral("free");
    }
    return {};
}

std::optional<CropMode> cropModeFromName(QStringView name)
{
    for (CropMode mode : { CropMode::fit, CropMode::fill, CropMode::free }) {
        if (name == cropModeName(mode))
            return mode;
    }
    return std::nullopt;
}
