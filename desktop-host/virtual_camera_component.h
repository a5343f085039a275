// SPDX-License-Identifier: MIT
#pragma once

#include "virtual_camera_picture.h"

#include "data/platform/virtual_camera_status.h"

// The host's virtual camera itself: DesktopVirtualCameraHost hands the app's
// calls to it, and each platform that carries a camera implements it. Main
// thread only.
class VirtualCameraComponent {
public:
    virtual ~VirtualCameraComponent() = default;

    // The message names what is missing, or what the camera is on as.
    virtual VirtualCameraStatus status() = 0;
    // Starts the outputs, or leaves the reason in the status.
    virtual void enable() = 0;
    virtual void disable() = 0;

    virtual const VirtualCameraPicture &picture() const = 0;
    // Takes effect from the next frame, also while switched off.
    virtual void show(const VirtualCameraPicture &picture) = 0;
};
