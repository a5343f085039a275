// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/camera_control.h"

#include <QString>

#include <optional>

// A camera-control line of `kestrova receive`'s standard input as a
// request: "zoom 2", "torch on|off", "focus auto|VALUE", "exposure
// auto|VALUE", "white-balance auto|KELVIN", "point X Y" (0..1 of the
// camera's own picture, where it focuses and meters). None for any other command; a
// value that is no number becomes a request the rules refuse, with a reason.
std::optional<CameraControlRequest> cameraControlCommand(const QString &command, const QString &argument);
