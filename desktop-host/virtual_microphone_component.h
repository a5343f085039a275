// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/virtual_microphone_status.h"

// The host's virtual microphone beside its virtual camera: it carries the
// received sound to meeting apps. Main thread only.
class VirtualMicrophoneComponent {
public:
    virtual ~VirtualMicrophoneComponent() = default;

    // The message names what is missing, or how to use the microphone.
    virtual VirtualMicrophoneStatus status() = 0;
    // Starts the output, or leaves the reason in the status.
    virtual void enable() = 0;
    virtual void disable() = 0;
};
