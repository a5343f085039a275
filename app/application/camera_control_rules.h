// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/camera_control.h"

#include <QString>

#include <optional>

// Whether a request fits what the camera offers, and the value it comes to:
// out of range is clamped, between steps snaps to the nearest step counted
// from the minimum; a point's x and y are brought into 0..1; an unknown control, a control the camera lacks, a value
// of the wrong kind or an automatic mode the control does not have is
// refused with a sentence saying why. Both the receiver (before sending) and
// a camera (before applying) decide by these rules.
struct CameraControlDecision {
    // The control as it is to be: what to apply or ask for.
    std::optional<CameraControl> target;
    QString refusal;
};

CameraControlDecision decideCameraControl(const CameraControls &offered, const CameraControlRequest &request);

// The names both ends use on the wire, in the order screens list them.
const QStringList &cameraControlNames();
