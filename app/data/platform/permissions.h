// SPDX-License-Identifier: MIT
#pragma once

#include <QCoro/QCoroTask>

// Runtime permissions for the camera and the microphone. A desktop has no
// permission prompt: a device that exists but cannot be opened (its node
// belongs to another user, a sandbox hides it) is what a refusal looks like
// there. With no device at all nothing is refused; opening the camera then
// reports that none is available. Virtual so tests can refuse.
class Permissions {
public:
    Permissions() = default;
    virtual ~Permissions() = default;
    Permissions(const Permissions &) = delete;
    Permissions &operator=(const Permissions &) = delete;

    virtual QCoro::Task<bool> requestCamera();
    virtual QCoro::Task<bool> requestMicrophone();
};
