// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/virtual_camera_host.h"

class VirtualCameraComponent;
class VirtualMicrophoneComponent;

// The virtual camera and microphone as this desktop program carries them.
// With a camera component (Linux), it answers with the component's status
// and hands it every display value; without one (the Windows build), it
// reports the camera as unavailable with a sentence for the user and accepts
// the display values without effect, so the app's display settings work the
// same everywhere. The microphone likewise.
class DesktopVirtualCameraHost : public VirtualCameraHost {
public:
    // The status of a host without the component.
    static VirtualCameraStatus missingCameraStatus();
    static VirtualMicrophoneStatus missingMicrophoneStatus();

    // Until attached, the host has neither component.
    DesktopVirtualCameraHost() = default;
    DesktopVirtualCameraHost(const DesktopVirtualCameraHost &) = delete;
    DesktopVirtualCameraHost &operator=(const DesktopVirtualCameraHost &) = delete;

    // The components follow the received-video renderer, which comes with
    // the session services that this host is handed to: so they arrive after
    // it. Either may be null; both must outlive their use here.
    void attach(VirtualCameraComponent *camera, VirtualMicrophoneComponent *microphone);

    VirtualCameraStatus cameraStatus() override;
    VirtualCameraStatus enableCamera() override;
    VirtualCameraStatus disableCamera() override;

    VirtualMicrophoneStatus microphoneStatus() override;
    VirtualMicrophoneStatus enableMicrophone() override;
    VirtualMicrophoneStatus disableMicrophone() override;

    // Refused: a crop mode that is none of the three, and a pan position or
    // rectangle that is not a number. Any turn is taken (only whole quarter
    // turns show), and an unknown quality is the default one, as in settings.
    bool setRotation(int rotation) override;
    bool setMirror(bool mirror) override;
    bool setCropMode(CropMode mode) override;
    bool setCropGeometry(QPointF position, QRectF freeCropRect) override;
    bool setQuality(const QString &qualityId) override;
    bool setFallbackImage(const std::optional<QString> &path) override;

private:
    VirtualCameraComponent *m_camera = nullptr;
    VirtualMicrophoneComponent *m_microphone = nullptr;
};
