// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/method_call.h"
#include "desktop_virtual_camera_host.h"

#include <QList>
#include <QVariantMap>

// The desktop program's own virtual camera host (without components, as a
// build without a camera runs it) with a test listening in: each call is
// written down as a method name and its named arguments, so tests can tell
// what the app asked of the camera and in which order.
class ListeningVirtualCameraHost : public VirtualCameraHost {
public:
    // Keeps a reference to the caller's list, which must outlive this host.
    explicit ListeningVirtualCameraHost(QList<MethodCall> &calls) : m_calls(calls) { }

    VirtualCameraStatus cameraStatus() override
    {
        // The call is noted before it is forwarded, here and in the other overrides, so the list
        // shows the order of calls whatever the real host returns. The recorded name can differ
        // from the C++ method, and tests must compare with the recorded one.
        note("getStatus");
        return m_host.cameraStatus();
    }
    VirtualCameraStatus enableCamera() override
    {
        note("enable");
        return m_host.enableCamera();
    }
    VirtualCameraStatus disableCamera() override
    {
        note("disable");
        return m_host.disableCamera();
    }

    VirtualMicrophoneStatus microphoneStatus() override
    {
        // Named apart from the camera's "getStatus", so the two status queries can be told apart
        // in one list.
        note("getMicrophoneStatus");
        return m_host.microphoneStatus();
    }
    VirtualMicrophoneStatus enableMicrophone() override
    {
        note("enableMicrophone");
        return m_host.enableMicrophone();
    }
    VirtualMicrophoneStatus disableMicrophone() override
    {
        note("disableMicrophone");
        return m_host.disableMicrophone();
    }

    bool setRotation(int rotation) override
    {
        // Records the value as asked for, even if the real host returns false for it.
        note("setRotation", { { QStringLiteral("rotation"), rotation } });
        return m_host.setRotation(rotation);
    }
    bool setMirror(bool mirror) override
    {
        note("setMirror", { { QStringLiteral("mirror"), mirror } });
        return m_host.setMirror(mirror);
    }
    bool setCropMode(CropMode mode) override
    {
        // The mode is stored as its name, so expectations compare text and not an enum value.
        note("setCropMode", { { QStringLiteral("mode"), cropModeName(mode) } });
        return m_host.setCropMode(mode);
    }
    bool setCropGeometry(QPointF position, QRectF freeCropRect) override
    {
        // The rectangle is written as four edges, not as a size: left 0.1 with width 0.5 is
        // recorded as right 0.6.
        note("setCropGeometry",
            {
                { QStringLiteral("x"), position.x() },
                { QStringLiteral("y"), position.y() },
                { QStringLiteral("left"), freeCropRect.left() },
                { QStringLiteral("top"), freeCropRect.top() },
                { QStringLiteral("right"), freeCropRect.right() },
                { QStringLiteral("bottom"), freeCropRect.bottom() },
            });
        return m_host.setCropGeometry(position, freeCropRect);
    }
    bool setQuality(const QString &qualityId) override
    {
        note("setQuality", { { QStringLiteral("quality"), qualityId } });
        return m_host.setQuality(qualityId);
    }
    bool setFallbackImage(const std::optional<QString> &path) override
    {
        // No path is recorded as an invalid QVariant under the "path" key, which stays distinct
        // from an empty string.
        note("setFallbackImage", { { QStringLiteral("path"), path ? QVariant(*path) : QVariant() } });
        return m_host.setFallbackImage(path);
    }

private:
    void note(const char *method, const QVariantMap &arguments = {})
    {
        // A call without arguments carries an invalid QVariant, not an empty map, so expectations
        // have to be built the same way.
        m_calls.append(MethodCall(QString::fromLatin1(method), arguments.isEmpty() ? QVariant() : QVariant(arguments)));
    }

    QList<MethodCall> &m_calls;
    // One real host for the object's whole life, so state set by one call is there for the next.
    DesktopVirtualCameraHost m_host;
};
