// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// What the host says of its virtual camera.
struct VirtualCameraStatus {
    // It can be switched on here and now.
    bool available = false;
    // Its driver or output is there at all, running or not.
    bool installed = false;
    bool enabled = false;
    // For the user: what it is on as, or what is missing.
    QString message;

    bool operator==(const VirtualCameraStatus &) const = default;
};
