// SPDX-License-Identifier: MIT
#include "data/services/virtual_camera_service.h"

#include "data/platform/missing_plugin_exception.h"
#include "data/platform/virtual_camera_host.h"

namespace {

QVariantMap unavailable()
{
    return { { QStringLiteral("enabled"), false }, { QStringLiteral("available"), false } };
}

QVariantMap toMap(const VirtualCameraStatus &status)
{
    return {
        { QStringLiteral("available"), status.available },
        { QStringLiteral("installed"), status.installed },
        { QStringLiteral("enabled"), status.enabled },
        { QStringLiteral("message"), status.message },
    };
}

QVariantMap toMap(const VirtualMicrophoneStatus &status)
{
    return {
        { QStringLiteral("available"), status.available },
        { QStringLiteral("enabled"), status.enabled },
        { QStringLiteral("message"), status.message },
    };
}

// The display values beyond the turn and the mirror only change a picture
// on hosts whose camera frames it itself: the Linux one.
constexpr bool hostFramesThePicture =
#ifdef Q_OS_LINUX
    true;
#else
    false;
#endif

} // namespace

VirtualCameraService::VirtualCameraService(VirtualCameraHost *host) : m_host(host)
{
}

VirtualCameraHost &VirtualCameraService::host(const char *operation) const
{
    if (!m_host)
        throw MissingPluginException(QStringLiteral("virtual camera host"), QString::fromLatin1(operation));
    return *m_host;
}

QCoro::Task<bool> VirtualCameraService::isSupported()
{
#if defined(Q_OS_WIN) || defined(Q_OS_LINUX)
    co_return true;
#else
    co_return false;
#endif
}

QCoro::Task<QVariantMap> VirtualCameraService::getStatus()
{
    // Awaited on a line of its own: GCC 12 leaks a task awaited inside a
    // short-circuit condition.
    if (!m_host)
        co_return unavailable();
    const bool supported = co_await isSupported();
    if (!supported)
        co_return unavailable();
    co_return toMap(m_host->cameraStatus());
}

QCoro::Task<QVariantMap> VirtualCameraService::getMicrophoneStatus()
{
    if (!m_host)
        co_return unavailable();
    const bool supported = co_await isSupported();
    if (!supported)
        co_return unavailable();
    co_return toMap(m_host->microphoneStatus());
}

QCoro::Task<bool> VirtualCameraService::setEnabled(bool enabled)
{
    if (!m_host)
        co_return false;
    const bool supported = co_await isSupported();
    if (!supported)
        co_return false;
    co_return (enabled ? m_host->enableCamera() : m_host->disableCamera()).enabled;
}

QCoro::Task<bool> VirtualCameraService::setMicrophoneEnabled(bool enabled)
{
    if (!m_host)
        co_return false;
    const bool supported = co_await isSupported();
    if (!supported)
        co_return false;
    co_return (enabled ? m_host->enableMicrophone() : m_host->disableMicrophone()).enabled;
}

// A refused display value is dropped: the camera keeps what it had, and the
// app's own picture does not depend on it.

QCoro::Task<> VirtualCameraService::setRotation(int rotation)
{
    host("setRotation").setRotation(rotation);
    co_return;
}

QCoro::Task<> VirtualCameraService::setMirror(bool mirror)
{
    host("setMirror").setMirror(mirror);
    co_return;
}

QCoro::Task<> VirtualCameraService::setCropMode(CropMode mode)
{
    if (hostFramesThePicture)
        host("setCropMode").setCropMode(mode);
    co_return;
}

QCoro::Task<> VirtualCameraService::setCropGeometry(QPointF position, QRectF freeCropRect)
{
    if (hostFramesThePicture)
        host("setCropGeometry").setCropGeometry(position, freeCropRect);
    co_return;
}

QCoro::Task<> VirtualCameraService::setQuality(QString qualityId)
{
    if (hostFramesThePicture)
        host("setQuality").setQuality(qualityId);
    co_return;
}

QCoro::Task<> VirtualCameraService::setFallbackImage(std::optional<QString> path)
{
    if (hostFramesThePicture)
        host("setFallbackImage").setFallbackImage(path);
    co_return;
}
