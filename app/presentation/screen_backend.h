// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

class AppUpdater;
class QrCodeViewfinder;
class SessionController;
class VirtualCameraService;

// What the screens use of the app, and all they get of it: the root hands
// itself to each screen model as this, so no screen reaches past it.
class ScreenBackend {
public:
    virtual ~ScreenBackend() = default;

    virtual SessionController *session() const = 0;
    // None before the root starts it.
    virtual AppUpdater *updater() const = 0;
    // The process's one virtual-camera service, shared with the session.
    virtual std::shared_ptr<VirtualCameraService> virtualCamera() const = 0;
    // A camera of this computer's that reads pairing codes.
    virtual std::unique_ptr<QrCodeViewfinder> makeViewfinder() const = 0;
};
