// SPDX-License-Identifier: MIT
#include "virtual_camera_host_handler.h"

#include "shared_memory_section.h"

#include "data/platform/messenger.h"
#include "data/services/virtual_camera_service.h"

QVariantMap VirtualCameraHostHandler::statusMap()
{
#ifdef Q_OS_WIN
    const QString message
        = QStringLiteral("The Windows receiver is available, but Kestrova Camera requires a signed Media Foundation "
                         "virtual-camera component that is not included in this build.");
#else
    const QString message
        = QStringLiteral("The Linux receiver is available, but Kestrova Camera requires a V4L2 loopback "
                         "virtual-camera component that is not included in this build.");
#endif
    return {
        { QStringLiteral("available"), false },
        { QStringLiteral("installed"), false },
        { QStringLiteral("enabled"), false },
        { QStringLiteral("message"), message },
    };
}

MethodReply VirtualCameraHostHandler::handle(const MethodCall &call)
{
    const QString &method = call.method();
    if (method == QLatin1String("getStatus") || method == QLatin1String("enable")
        || method == QLatin1String("disable")) {
        if (method == QLatin1String("disable"))
            SharedMemorySection::instance().close();
        return MethodReply::success(statusMap());
    }
    // Without a component there is no picture to turn or mirror; the values
    // are accepted so the app's display settings work the same everywhere.
    if (method == QLatin1String("setRotation") || method == QLatin1String("setMirror"))
        return MethodReply::success();
    return MethodReply::notImplemented();
}

void VirtualCameraHostHandler::install(Messenger &messenger)
{
    messenger.setHandler(
        VirtualCameraService::channelName, [](MethodCall call) -> QCoro::Task<MethodReply> { co_return handle(call); });
}

void VirtualCameraHostHandler::uninstall(Messenger &messenger)
{
    messenger.setHandler(VirtualCameraService::channelName, {});
}
