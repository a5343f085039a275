// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// What the host says of its virtual microphone, which has no driver of its
// own to be missing: it can run or it cannot.
struct VirtualMicrophoneStatus {
    bool available = false;
    bool enabled = false;
    // For the user: how to use it, or what is missing.
    QString message;

    bool operator==(const VirtualMicrophoneStatus &) const = default;
};
