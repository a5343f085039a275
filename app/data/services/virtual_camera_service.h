// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/crop_mode.h"

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <optional>

class VirtualCameraHost;

// The app's side of the host's virtual camera: it hands the host the
// picture's rotation, mirroring and framing, switches the camera and the
// virtual microphone, and reads their status as the screens show it.
// It holds no state: any number of instances may talk to the same host.
// Operations are virtual so tests can stand in for the host's answers.
class VirtualCameraService {
public:
    // Without a host (a build with no virtual camera of its own), the camera
    // and microphone read as not available and cannot be switched on; the
    // host, when given, must outlive the service.
    explicit VirtualCameraService(VirtualCameraHost *host);
    virtual ~VirtualCameraService() = default;

    // True on the desktops that carry a host half (Windows, Linux), without
    // asking the host.
    virtual QCoro::Task<bool> isSupported();

    // The host's status as a map ("available", "installed", "enabled",
    // "message"). An absent host reads as not available.
    virtual QCoro::Task<QVariantMap> getStatus();

    // Whether the virtual camera is now on; an absent host gives false.
    virtual QCoro::Task<bool> setEnabled(bool enabled);

    // The same two for the virtual microphone beside it, which carries the
    // received sound ("available", "enabled", "message").
    virtual QCoro::Task<QVariantMap> getMicrophoneStatus();
    virtual QCoro::Task<bool> setMicrophoneEnabled(bool enabled);

    // A value the host refuses is ignored; a missing host raises
    // MissingPluginException.
    virtual QCoro::Task<> setRotation(int rotation);
    virtual QCoro::Task<> setMirror(bool mirror);

    // Display values that a host with a virtual-camera component uses: the
    // framing, the pan position and free-crop rectangle (of the picture as
    // shown), the capture quality's size and rate, and the picture for when
    // no camera is connected. The Linux host carries a component; elsewhere
    // these complete at once without asking the host. Failures as for the
    // rotation.
    virtual QCoro::Task<> setCropMode(CropMode mode);
    virtual QCoro::Task<> setCropGeometry(QPointF position, QRectF freeCropRect);
    virtual QCoro::Task<> setQuality(QString qualityId);
    virtual QCoro::Task<> setFallbackImage(std::optional<QString> path);

private:
    // The host, or MissingPluginException naming `operation` without one.
    VirtualCameraHost &host(const char *operation) const;

    VirtualCameraHost *m_host;
};
