// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/camera_control.h"

// The controls of an open camera, changed while it streams. What is applied
// has been fitted to the listed ranges already; a device that still refuses
// throws (EngineError), and its control keeps what it had.
class CameraControlSet {
public:
    virtual ~CameraControlSet() = default;

    virtual CameraControls controls() const = 0;
    // Answers the control as it now stands.
    virtual CameraControl apply(const CameraControl &target) = 0;
};
