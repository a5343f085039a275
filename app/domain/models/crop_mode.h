// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// How the receiver frames the picture: whole, covering the stage at the pan
// position, or covering it with a rectangle the user chose. The names are
// stored in settings and handed to the virtual camera, so they must never be
// renamed.
enum class CropMode { fit, fill, free };

QString cropModeName(CropMode mode);
std::optional<CropMode> cropModeFromName(QStringView name);
