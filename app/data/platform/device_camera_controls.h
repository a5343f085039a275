// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/camera_control_set.h"
#include "data/platform/capture_device.h"

#include <QString>

#include <memory>

// The controls of a machine's own camera, where this platform reaches them:
// on Linux a V4L2 camera's, through its device node; elsewhere none yet.
// None as well for a camera whose node is unknown or cannot be opened.
std::shared_ptr<CameraControlSet> openDeviceCameraControls(const CaptureDevice &camera);

// The V4L2 node a device provider names in a device's properties: the v4l2
// provider's "device.path", PipeWire's "api.v4l2.path" or its "object.path"
// ("v4l2:/dev/video0"). Empty when it names none under /dev/.
QString v4l2DevicePath(const GstStructure *properties);
