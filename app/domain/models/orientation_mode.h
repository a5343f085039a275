// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Which way up the receiver shows the picture: as the phone reports it
// ("auto"), or fixed. The names are stored in settings and sent between the
// devices, so they must never be renamed.
enum class OrientationMode { automatic, portrait, landscape, reversePortrait, reverseLandscape };

QString orientationModeName(OrientationMode mode);
std::optional<OrientationMode> orientationModeFromName(QStringView name);
// The user's turn of the picture for a mode, in degrees clockwise.
int orientationModeRotation(OrientationMode mode);
