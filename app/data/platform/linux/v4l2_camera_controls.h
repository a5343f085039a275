// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/camera_control_set.h"
#include "data/platform/linux/v4l2_control_device.h"

#include <memory>

// A V4L2 camera's own controls as ours, read from the device whenever they
// are listed, so what the driver changes by itself (an automatic mode moving
// a value) shows:
//   zoom          ← V4L2_CID_ZOOM_ABSOLUTE
//   focus         ← V4L2_CID_FOCUS_ABSOLUTE, auto ← V4L2_CID_FOCUS_AUTO
//   exposure      ← V4L2_CID_EXPOSURE_ABSOLUTE, auto ← V4L2_CID_EXPOSURE_AUTO
//                   (AUTO or APERTURE_PRIORITY is automatic, MANUAL is not)
//   white_balance ← V4L2_CID_WHITE_BALANCE_TEMPERATURE,
//                   auto ← V4L2_CID_AUTO_WHITE_BALANCE
//   torch         ← V4L2_CID_FLASH_LED_MODE (TORCH on, NONE off)
// Ranges and steps are the device's own, in its units: the zoom and the focus
// in the driver's own units (UVC: the lens's focal length and distance, no
// stated scale), the exposure time in 100 µs, the white balance in kelvin.
// Only controls the device lists, enabled and writable, are offered; a value
// the driver made inactive because its automatic mode is on is listed with
// auto on. A control with only an automatic mode and no value is left out.
class V4l2CameraControls : public CameraControlSet {
public:
    explicit V4l2CameraControls(std::unique_ptr<V4l2ControlDevice> device);

    CameraControls controls() const override;
    CameraControl apply(const CameraControl &target) override;

private:
    std::unique_ptr<V4l2ControlDevice> m_device;
};
