// SPDX-License-Identifier: MIT
#include "virtual_camera_host_handler.h"

#include "virtual_camera_component.h"
#include "virtual_microphone_component.h"

#include "data/platform/messenger.h"
#include "data/services/virtual_camera_service.h"
#include "domain/models/camera_quality_profile.h"

namespace {

// Answers the method calls of the virtual-camera channel. install gives the messenger a handler
// that passes each call to handle, which sorts it by name: microphone calls, then camera switch
// and status calls, then display values. Switch calls reply with the status read after the switch.
// Display values go through applyDisplayValue, which changes one part of a copy of the component's
// picture and shows the copy. Where the component or microphone is null, the reply is a fixed
// status map or a plain success.
MethodReply badArgument(const QString &method)
{
    return MethodReply::error(
        QStringLiteral("bad_argument"), QStringLiteral("%1 was called with an argument it cannot use.").arg(method));
}

// The display values: each call changes one part of the picture.
std::optional<MethodReply> applyDisplayValue(const MethodCall &call, VirtualCameraComponent &component)
{
    const QString &method = call.method();
    const QVariantMap arguments = call.arguments().toMap();
    // Works on a copy, so a refused argument returns before show and leaves the component's
    // picture as it was.
    VirtualCameraPicture picture = component.picture();
    if (method == QLatin1String("setRotation")) {
        const QVariant rotation = arguments.value(QStringLiteral("rotation"));
        // canConvert looks at the type, not the value; a call without a rotation gives an invalid
        // variant and is refused here.
        if (!rotation.canConvert<int>())
            return badArgument(method);
        picture.rotation = rotation.toInt();
    } else if (method == QLatin1String("setMirror")) {
        picture.mirror = arguments.value(QStringLiteral("mirror")).toBool();
    } else if (method == QLatin1String("setCropMode")) {
        const std::optional<CropMode> mode = cropModeFromName(arguments.value(QStringLiteral("mode")).toString());
        if (!mode)
            return badArgument(method);
        picture.cropMode = *mode;
    } else if (method == QLatin1String("setCropGeometry")) {
        const auto real = [&](const char *key) { return arguments.value(QLatin1String(key)).toDouble(); };
        picture.cropPosition = QPointF(real("x"), real("y"));
        // The rectangle arrives as edges, not as a size: left 0.25 and right 0.75 give a width of
        // 0.5.
        picture.freeCropRect = QRectF(QPointF(real("left"), real("top")), QPointF(real("right"), real("bottom")));
    } else if (method == QLatin1String("setQuality")) {
        const CameraQualityProfile &profile
            = CameraQualityProfile::fromId(arguments.value(QStringLiteral("quality")).toString());
        // Size and frame rate are set from the same profile in one call, so the component is not
        // shown a mix of two qualities.
        picture.size = QSize(profile.width, profile.height);
        picture.frameRate = profile.frameRate;
    } else if (method == QLatin1String("setFallbackImage")) {
        const QVariant path = arguments.value(QStringLiteral("path"));
        // A null or empty path clears the fallback image.
        picture.fallbackImagePath
            = path.isNull() || path.toString().isEmpty() ? std::nullopt : std::optional<QString>(path.toString());
    } else {
        // No value means the name is not a display value; show has not been called.
        return std::nullopt;
    }
    component.show(picture);
    return MethodReply::success();
}

// Lists the same six names as the chain in applyDisplayValue, and the two must stay in step:
// handle dereferences that function's optional reply without a check, so a name listed here but
// not handled there would be undefined behaviour. A name handled there but not listed here would
// be answered as not implemented.
bool isDisplayValue(const QString &method)
{
    for (const char *name :
        { "setRotation", "setMirror", "setCropMode", "setCropGeometry", "setQuality", "setFallbackImage" }) {
        if (method == QLatin1String(name))
            return true;
    }
    return false;
}

} // namespace

QVariantMap VirtualCameraHostHandler::statusMap()
{
#ifdef Q_OS_WIN
    const QString message
        = QStringLiteral("The Windows receiver is available, but Kestrova Camera requires a signed Media Foundation "
                         "virtual-camera component that is not included in this build.");
#else
    const QString message = QStringLiteral("The Linux receiver is available, but this program was started without "
                                           "its Kestrova Camera component.");
#endif
    return {
        { QStringLiteral("available"), false },
        { QStringLiteral("installed"), false },
        { QStringLiteral("enabled"), false },
        { QStringLiteral("message"), message },
    };
}

// Unlike the camera's map, this one has no "installed" entry.
QVariantMap VirtualCameraHostHandler::microphoneStatusMap()
{
#ifdef Q_OS_WIN
    const QString message = QStringLiteral("Kestrova Microphone is not part of the Windows build.");
#else
    const QString message = QStringLiteral("This program was started without its Kestrova Microphone component.");
#endif
    return {
        { QStringLiteral("available"), false },
        { QStringLiteral("enabled"), false },
        { QStringLiteral("message"), message },
    };
}

// Each group of names deals with its own null pointer, so a host with a camera but no microphone,
// or the reverse, still answers both. The name is checked before the component is, so an unknown
// method is reported as not implemented on every host.
MethodReply VirtualCameraHostHandler::handle(
    const MethodCall &call, VirtualCameraComponent *component, VirtualMicrophoneComponent *microphone)
{
    const QString &method = call.method();
    if (method == QLatin1String("getMicrophoneStatus") || method == QLatin1String("enableMicrophone")
        || method == QLatin1String("disableMicrophone")) {
        if (!microphone)
            return MethodReply::success(microphoneStatusMap());
        if (method == QLatin1String("enableMicrophone"))
            microphone->enable();
        else if (method == QLatin1String("disableMicrophone"))
            microphone->disable();
        // enable and disable return nothing, so a start that failed shows only in this status.
        return MethodReply::success(microphone->status());
    }
    if (method == QLatin1String("getStatus") || method == QLatin1String("enable")
        || method == QLatin1String("disable")) {
        if (!component)
            return MethodReply::success(statusMap());
        if (method == QLatin1String("enable"))
            component->enable();
        else if (method == QLatin1String("disable"))
            component->disable();
        return MethodReply::success(component->status());
    }
    if (!isDisplayValue(method))
        return MethodReply::notImplemented();
    // Without a component there is no picture to change; the values are
    // accepted so the app's display settings work the same everywhere.
    if (!component)
        return MethodReply::success();
    return *applyDisplayValue(call, *component);
}

void VirtualCameraHostHandler::install(
    Messenger &messenger, VirtualCameraComponent *component, VirtualMicrophoneComponent *microphone)
{
    messenger.setHandler(
        VirtualCameraService::channelName, [component, microphone](MethodCall call) -> QCoro::Task<MethodReply> {
            // Nothing is awaited, so the reply is complete within this one run of the coroutine.
            co_return handle(call, component, microphone);
        });
}

void VirtualCameraHostHandler::uninstall(Messenger &messenger)
{
    messenger.setHandler(VirtualCameraService::channelName, {});
}
