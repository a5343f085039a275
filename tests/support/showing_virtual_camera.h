// SPDX-License-Identifier: MIT
#pragma once

#include "virtual_camera_component.h"

// A virtual camera that keeps the picture it is told to show and is on only
// while asked to be, as a host whose outputs start.
class ShowingVirtualCamera : public VirtualCameraComponent {
public:
    VirtualCameraStatus status() override
    {
        return { .available = true, .installed = true, .enabled = on, .message = QStringLiteral("Camera words.") };
    }
    void enable() override { on = true; }
    void disable() override { on = false; }
    const VirtualCameraPicture &picture() const override { return shown; }
    void show(const VirtualCameraPicture &picture) override
    {
        shown = picture;
        ++shows;
    }

    bool on = false;
    VirtualCameraPicture shown;
    int shows = 0;
};
