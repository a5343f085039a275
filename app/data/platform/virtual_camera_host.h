// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/virtual_camera_status.h"
#include "data/platform/virtual_microphone_status.h"
#include "domain/models/crop_mode.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

// The host's virtual camera and the virtual microphone beside it, in the
// app's own process: the host hands the picture's rotation, mirroring and
// framing to the camera and switches both. Each answers at once; a host
// without one of them says so in its status. Main thread only.
class VirtualCameraHost {
public:
    virtual ~VirtualCameraHost() = default;

    virtual VirtualCameraStatus cameraStatus() = 0;
    // Each gives the status after the switch; switching on may fail, and the
    // status then names the reason.
    virtual VirtualCameraStatus enableCamera() = 0;
    virtual VirtualCameraStatus disableCamera() = 0;

    virtual VirtualMicrophoneStatus microphoneStatus() = 0;
    virtual VirtualMicrophoneStatus enableMicrophone() = 0;
    virtual VirtualMicrophoneStatus disableMicrophone() = 0;

    // The display values, each of the picture as shown: the turn (clockwise,
    // in degrees), the mirror, the framing, the pan position (each axis -1..1)
    // and free-crop rectangle (fractions of the frame), the capture quality
    // whose size and rate the camera sends, and the picture for when no
    // camera is connected. Each is false when refused for an argument the
    // host cannot use; the camera then keeps what it had.
    virtual bool setRotation(int rotation) = 0;
    virtual bool setMirror(bool mirror) = 0;
    virtual bool setCropMode(CropMode mode) = 0;
    virtual bool setCropGeometry(QPointF position, QRectF freeCropRect) = 0;
    virtual bool setQuality(const QString &qualityId) = 0;
    virtual bool setFallbackImage(const std::optional<QString> &path) = 0;
};
