// SPDX-License-Identifier: MIT
#include "desktop_virtual_camera_host.h"

#include "virtual_camera_component.h"
#include "virtual_microphone_component.h"

#include "domain/models/camera_quality_profile.h"

#include <QtNumeric>

#include <functional>

namespace {

// Changes one part of the camera's picture; without a camera there is no
// picture, and the value is accepted all the same.
bool changePicture(VirtualCameraComponent *camera, const std::function<void(VirtualCameraPicture &)> &change)
{
    if (!camera)
        return true;
    // Reads the whole picture, changes it and shows it again, so the parts that `change` leaves
    // alone keep their current values.
    VirtualCameraPicture picture = camera->picture();
    change(picture);
    camera->show(picture);
    return true;
}

// A mode counts as known when its name leads back to it, so this check needs no list of modes of
// its own.
bool isCropMode(CropMode mode)
{
    return cropModeFromName(cropModeName(mode)) == mode;
}

// Infinities fail here as well as NaN.
bool isFinite(QPointF point)
{
    return qIsFinite(point.x()) && qIsFinite(point.y());
}

} // namespace

// The sentence is chosen at compile time; a build for any system other than Windows gets the Linux
// one.
VirtualCameraStatus DesktopVirtualCameraHost::missingCameraStatus()
{
#ifdef Q_OS_WIN
    const QString message
        = QStringLiteral("The Windows receiver is available, but Kestrova Camera requires a signed Media Foundation "
                         "virtual-camera component that is not included in this build.");
#else
    const QString message = QStringLiteral("The Linux receiver is available, but this program was started without "
                                           "its Kestrova Camera component.");
#endif
    return { .available = false, .installed = false, .enabled = false, .message = message };
}

VirtualMicrophoneStatus DesktopVirtualCameraHost::missingMicrophoneStatus()
{
#ifdef Q_OS_WIN
    const QString message = QStringLiteral("Kestrova Microphone is not part of the Windows build.");
#else
    const QString message = QStringLiteral("This program was started without its Kestrova Microphone component.");
#endif
    return { .available = false, .enabled = false, .message = message };
}

// Keeps plain pointers and takes no ownership; a null puts that device back to its missing status.
// Picture values set while there was no camera were accepted but not kept, so they have to be set
// again after this call.
void DesktopVirtualCameraHost::attach(VirtualCameraComponent *camera, VirtualMicrophoneComponent *microphone)
{
    m_camera = camera;
    m_microphone = microphone;
}

VirtualCameraStatus DesktopVirtualCameraHost::cameraStatus()
{
    return m_camera ? m_camera->status() : missingCameraStatus();
}

// The status is read after the request, so the reply shows the component's state once enable has
// returned; without a component it is the missing status.
VirtualCameraStatus DesktopVirtualCameraHost::enableCamera()
{
    if (m_camera)
        m_camera->enable();
    return cameraStatus();
}

VirtualCameraStatus DesktopVirtualCameraHost::disableCamera()
{
    if (m_camera)
        m_camera->disable();
    return cameraStatus();
}

VirtualMicrophoneStatus DesktopVirtualCameraHost::microphoneStatus()
{
    return m_microphone ? m_microphone->status() : missingMicrophoneStatus();
}

VirtualMicrophoneStatus DesktopVirtualCameraHost::enableMicrophone()
{
    if (m_microphone)
        m_microphone->enable();
    return microphoneStatus();
}

VirtualMicrophoneStatus DesktopVirtualCameraHost::disableMicrophone()
{
    if (m_microphone)
        m_microphone->disable();
    return microphoneStatus();
}

// The angle is passed on as given, neither checked nor wrapped: 450 reaches the picture as 450,
// not 90.
bool DesktopVirtualCameraHost::setRotation(int rotation)
{
    return changePicture(m_camera, [rotation](VirtualCameraPicture &picture) { picture.rotation = rotation; });
}

bool DesktopVirtualCameraHost::setMirror(bool mirror)
{
    return changePicture(m_camera, [mirror](VirtualCameraPicture &picture) { picture.mirror = mirror; });
}

bool DesktopVirtualCameraHost::setCropMode(CropMode mode)
{
    // Checked only when there is a camera; without one any mode is accepted, in line with
    // changePicture.
    if (m_camera && !isCropMode(mode))
        return false;
    return changePicture(m_camera, [mode](VirtualCameraPicture &picture) { picture.cropMode = mode; });
}

bool DesktopVirtualCameraHost::setCropGeometry(QPointF position, QRectF freeCropRect)
{
    // The two opposite corners cover all four numbers of the rectangle: bottomRight is x + width
    // and y + height, so a NaN width shows up there. Only finiteness is required; no range is
    // enforced here.
    if (m_camera && !(isFinite(position) && isFinite(freeCropRect.topLeft()) && isFinite(freeCropRect.bottomRight())))
        return false;
    // Position and rectangle change in one step, so the camera is never shown a new position with
    // the old rectangle.
    return changePicture(m_camera, [position, freeCropRect](VirtualCameraPicture &picture) {
        picture.cropPosition = position;
        picture.freeCropRect = freeCropRect;
    });
}

bool DesktopVirtualCameraHost::setQuality(const QString &qualityId)
{
    const CameraQualityProfile &profile = CameraQualityProfile::fromId(qualityId);
    // Capturing by reference works because changePicture runs the function before it returns. One
    // that kept it for later would need copies, here and in setFallbackImage.
    return changePicture(m_camera, [&profile](VirtualCameraPicture &picture) {
        picture.size = QSize(profile.width, profile.height);
        picture.frameRate = profile.frameRate;
    });
}

bool DesktopVirtualCameraHost::setFallbackImage(const std::optional<QString> &path)
{
    // An empty path is none, as in settings.
    const std::optional<QString> image = path && !path->isEmpty() ? path : std::nullopt;
    // With no path the stored one is overwritten by none, which clears an earlier fallback image.
    return changePicture(m_camera, [&image](VirtualCameraPicture &picture) { picture.fallbackImagePath = image; });
}
