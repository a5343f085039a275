// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/method_channel.h"
#include "domain/models/crop_mode.h"

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <optional>

class Messenger;

// The app's client of the virtual-camera channel, through which the host
// hands the picture's rotation and mirroring to a virtual-camera component
// and switches the virtual microphone.
// It holds no state: any number of instances may talk to the same host.
// Operations are virtual so tests can stand in for the host's answers.
class VirtualCameraService {
public:
    static inline const QString channelName = QStringLiteral("com.halvern.kestrova/virtual_camera");

    explicit VirtualCameraService(Messenger &messenger);
    virtual ~VirtualCameraService() = default;

    // True on the desktops that carry a host half (Windows, Linux), without
    // asking the host.
    virtual QCoro::Task<bool> isSupported();

    // The host's status map ("available", "installed", "enabled", "message").
    // A host that errs or is absent reads as not available.
    virtual QCoro::Task<QVariantMap> getStatus();

    // Whether the virtual camera is now on; an erring or absent host gives false.
    virtual QCoro::Task<bool> setEnabled(bool enabled);

    // The same two for the virtual microphone beside it, which carries the
    // received sound ("available", "enabled", "message").
    virtual QCoro::Task<QVariantMap> getMicrophoneStatus();
    virtual QCoro::Task<bool> setMicrophoneEnabled(bool enabled);

    // An error reply is ignored; a missing host raises MissingPluginException.
    virtual QCoro::Task<> setRotation(int rotation);
    virtual QCoro::Task<> setMirror(bool mirror);

    // Display values that a host with a virtual-camera component uses: the
    // framing, the pan position and free-crop rectangle (of the picture as
    // shown), the capture quality's size and rate, and the picture for when
    // no camera is connected. The Linux host carries a component; elsewhere
    // these complete at once and send nothing. Failures as for the rotation.
    virtual QCoro::Task<> setCropMode(CropMode mode);
    virtual QCoro::Task<> setCropGeometry(QPointF position, QRectF freeCropRect);
    virtual QCoro::Task<> setQuality(QString qualityId);
    virtual QCoro::Task<> setFallbackImage(std::optional<QString> path);

private:
    QCoro::Task<QVariantMap> statusOf(QString method);
    QCoro::Task<bool> switchTo(QString method);
    // A display value for a host that carries a component; nothing elsewhere.
    QCoro::Task<> sendDisplayValue(QString method, QVariantMap arguments);

    MethodChannel m_channel;
};
