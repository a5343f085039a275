// SPDX-License-Identifier: MIT
#pragma once

#include "virtual_camera_picture.h"

#include <QVariantMap>

// The host's virtual camera itself, behind the channel: the channel's
// handler turns calls into these, and each platform that carries a camera
// implements them. Main thread only.
class VirtualCameraComponent {
public:
    virtual ~VirtualCameraComponent() = default;

    // "available", "installed", "enabled" and a "message" for the user that
    // names what is missing.
    virtual QVariantMap status() = 0;
    // Starts the outputs, or leaves the reason in the status.
    virtual void enable() = 0;
    virtual void disable() = 0;

    virtual const VirtualCameraPicture &picture() const = 0;
    // Takes effect from the next frame, also while switched off.
    virtual void show(const VirtualCameraPicture &picture) = 0;
};
