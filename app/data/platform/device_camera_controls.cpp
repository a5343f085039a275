// SPDX-License-Identifier: MIT
#include "data/platform/device_camera_controls.h"

#include <QtGlobal>

#include <gst/gst.h>

#if defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
#include "data/platform/linux/v4l2_camera_controls.h"
#include "data/platform/linux/v4l2_device_file.h"
#endif

// Finds the device node that a camera's GStreamer properties name and opens V4L2 controls on it; a
// missing device, usable path or opened file gives null instead of an error.
QString v4l2DevicePath(const GstStructure *properties)
{
    if (!properties)
        return {};
    for (const char *key : { "device.path", "api.v4l2.path", "object.path" }) {
        const gchar *named = gst_structure_get_string(properties, key);
        if (!named)
            continue;
        QString path = QString::fromUtf8(named);
        if (path.startsWith(QLatin1String("v4l2:")))
            path.remove(0, 5);
        // The prefix is gone by now, so "v4l2:/dev/video0" passes as "/dev/video0"; a rejected
        // value does not end the search, the next key is still tried.
        if (path.startsWith(QLatin1String("/dev/")) && !path.contains(QLatin1String("/../")))
            return path;
    }
    return {};
}

std::shared_ptr<CameraControlSet> openDeviceCameraControls(const CaptureDevice &camera)
{
#if defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
    if (!camera.device)
        return nullptr;
    GstStructure *properties = gst_device_get_properties(camera.device.get());
    const QString path = v4l2DevicePath(properties);
    // The structure is ours to free, and path holds its own copy of the text.
    if (properties)
        gst_structure_free(properties);
    if (path.isEmpty())
        return nullptr;
    std::unique_ptr<V4l2DeviceFile> file = V4l2DeviceFile::open(path);
    if (!file)
        return nullptr;
    return std::make_shared<V4l2CameraControls>(std::move(file));
#else
    Q_UNUSED(camera);
    return nullptr;
#endif
}
