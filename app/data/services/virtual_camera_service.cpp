// SPDX-License-Identifier: MIT
#include "data/services/virtual_camera_service.h"

#include "data/platform/missing_plugin_exception.h"
#include "data/platform/platform_exception.h"

namespace {

QVariantMap unavailable()
{
    return { { QStringLiteral("enabled"), false }, { QStringLiteral("available"), false } };
}

} // namespace

VirtualCameraService::VirtualCameraService(Messenger &messenger) : m_channel(messenger, channelName)
{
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
    co_return co_await statusOf(QStringLiteral("getStatus"));
}

QCoro::Task<QVariantMap> VirtualCameraService::getMicrophoneStatus()
{
    co_return co_await statusOf(QStringLiteral("getMicrophoneStatus"));
}

QCoro::Task<bool> VirtualCameraService::setEnabled(bool enabled)
{
    co_return co_await switchTo(enabled ? QStringLiteral("enable") : QStringLiteral("disable"));
}

QCoro::Task<bool> VirtualCameraService::setMicrophoneEnabled(bool enabled)
{
    co_return co_await switchTo(enabled ? QStringLiteral("enableMicrophone") : QStringLiteral("disableMicrophone"));
}

QCoro::Task<QVariantMap> VirtualCameraService::statusOf(QString method)
{
    if (!co_await isSupported())
        co_return unavailable();
    try {
        const QVariant reply = co_await m_channel.invokeMethod(method);
        if (reply.isNull())
            co_return QVariantMap { { QStringLiteral("enabled"), false }, { QStringLiteral("available"), true } };
        co_return reply.toMap();
    } catch (const PlatformException &) {
        co_return unavailable();
    } catch (const MissingPluginException &) {
        co_return unavailable();
    }
}

QCoro::Task<bool> VirtualCameraService::switchTo(QString method)
{
    if (!co_await isSupported())
        co_return false;
    try {
        const QVariant reply = co_await m_channel.invokeMethod(method);
        // Anything but a map whose "enabled" is the boolean true means off.
        if (reply.typeId() != QMetaType::QVariantMap)
            co_return false;
        const QVariant on = reply.toMap().value(QStringLiteral("enabled"));
        co_return on.typeId() == QMetaType::Bool &&on.toBool();
    } catch (const PlatformException &) {
        co_return false;
    } catch (const MissingPluginException &) {
        co_return false;
    }
}

QCoro::Task<> VirtualCameraService::setRotation(int rotation)
{
    try {
        const QVariantMap arguments { { QStringLiteral("rotation"), rotation } };
        co_await m_channel.invokeMethod(QStringLiteral("setRotation"), arguments);
    } catch (const PlatformException &) {
        // The component declined; the picture simply keeps its old rotation.
    }
}

QCoro::Task<> VirtualCameraService::setMirror(bool mirror)
{
    try {
        const QVariantMap arguments { { QStringLiteral("mirror"), mirror } };
        co_await m_channel.invokeMethod(QStringLiteral("setMirror"), arguments);
    } catch (const PlatformException &) {
        // As for the rotation: a declined mirror changes nothing else.
    }
}

QCoro::Task<> VirtualCameraService::sendDisplayValue(QString method, QVariantMap arguments)
{
#ifdef Q_OS_LINUX
    try {
        co_await m_channel.invokeMethod(method, arguments);
    } catch (const PlatformException &) {
        // As for the rotation: the component keeps what it had.
    }
#else
    Q_UNUSED(method);
    Q_UNUSED(arguments);
    co_return;
#endif
}

QCoro::Task<> VirtualCameraService::setCropMode(CropMode mode)
{
    // Named first: GCC 12 mishandles temporaries built inside a co_await.
    const QVariantMap arguments { { QStringLiteral("mode"), cropModeName(mode) } };
    co_await sendDisplayValue(QStringLiteral("setCropMode"), arguments);
}

QCoro::Task<> VirtualCameraService::setCropGeometry(QPointF position, QRectF freeCropRect)
{
    const QVariantMap arguments {
        { QStringLiteral("x"), position.x() },
        { QStringLiteral("y"), position.y() },
        { QStringLiteral("left"), freeCropRect.left() },
        { QStringLiteral("top"), freeCropRect.top() },
        { QStringLiteral("right"), freeCropRect.right() },
        { QStringLiteral("bottom"), freeCropRect.bottom() },
    };
    co_await sendDisplayValue(QStringLiteral("setCropGeometry"), arguments);
}

QCoro::Task<> VirtualCameraService::setQuality(QString qualityId)
{
    const QVariantMap arguments { { QStringLiteral("quality"), qualityId } };
    co_await sendDisplayValue(QStringLiteral("setQuality"), arguments);
}

QCoro::Task<> VirtualCameraService::setFallbackImage(std::optional<QString> path)
{
    const QVariantMap arguments { { QStringLiteral("path"), path ? QVariant(*path) : QVariant() } };
    co_await sendDisplayValue(QStringLiteral("setFallbackImage"), arguments);
}
