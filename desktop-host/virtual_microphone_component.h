// SPDX-License-Identifier: MIT
#pragma once

#include <QVariantMap>

// The host's virtual microphone behind the virtual-camera channel: it
// carries the received sound to meeting apps. Main thread only.
class VirtualMicrophoneComponent {
public:
    virtual ~VirtualMicrophoneComponent() = default;

    // "available", "enabled" and a "message" for the user that names what
    // is missing.
    virtual QVariantMap status() = 0;
    // Starts the output, or leaves the reason in the status.
    virtual void enable() = 0;
    virtual void disable() = 0;
};
