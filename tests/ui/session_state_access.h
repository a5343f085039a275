// SPDX-License-Identifier: MIT
#pragma once

#include "application/session_controller.h"

#include <optional>

// Puts the app's real controller into a session state, where a running
// session would have put it, without running one: the screens under test
// only draw state. Goes through the controller's own protected setters.
class SessionStateAccess : public SessionController {
public:
    using SessionController::setSelectedUsbDevice;
    using SessionController::setUsbDevices;
    using SessionController::setSessionCameraControls;
    using SessionController::setSessionState;

    static void set(SessionController &controller, const LinkStatus &status, std::optional<PairingInfo> pairing)
    {
        (controller.*(&SessionStateAccess::setSessionState))(status, std::move(pairing));
    }
    // The live receiver's camera lists `controls`.
    static void listCameraControls(SessionController &controller, CameraControls controls)
    {
        (controller.*(&SessionStateAccess::setSessionCameraControls))(std::move(controls));
    }
    // The phone plugged in and chosen, as a running USB session has it.
    static void selectUsbDevice(SessionController &controller, UsbDevicePtr device)
    {
        (controller.*(&SessionStateAccess::setUsbDevices))({ device });
        (controller.*(&SessionStateAccess::setSelectedUsbDevice))(std::move(device));
    }
};
