// SPDX-License-Identifier: MIT
#include "data/platform/permissions.h"

#include "data/platform/camera_devices.h"

#include <QDebug>

#include <gst/gst.h>

namespace {

// Whether the device's source element reaches READY, the state in which a
// capture source opens its device node. Test devices always open.
bool canOpen(const CaptureDevice &device)
{
    // An entry with no GStreamer device behind it passes too, as there is nothing to probe.
    if (device.isTest() || !device.device)
        return true;
    GstElement *element = gst_device_create_element(device.device.get(), nullptr);
    if (!element)
        return false;
    auto source = sinkObject(element);
    const GstStateChangeReturn opened = gst_element_set_state(source.get(), GST_STATE_READY);
    // GStreamer requires an element to be back in NULL before its last reference goes; this also
    // closes the device again.
    gst_element_set_state(source.get(), GST_STATE_NULL);
    // Only an outright failure counts as refused; an asynchronous or no-preroll result passes.
    return opened != GST_STATE_CHANGE_FAILURE;
}

bool anyOpens(const std::vector<CaptureDevice> &devices, const char *kind)
{
    if (devices.empty())
        return true;
    // One device that opens is enough, so the ones after it are not probed.
    for (const CaptureDevice &device : devices) {
        if (canOpen(device))
            return true;
    }
    qInfo().noquote() << "Kestrova: no" << kind << "could be opened; access counts as refused";
    return false;
}

void ensureGstreamer()
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
}

} // namespace

QCoro::Task<bool> Permissions::requestCamera()
{
    // GStreamer must be initialised before its devices are listed or probed.
    ensureGstreamer();
    co_return anyOpens(CameraDevices::cameras(), "camera");
}

QCoro::Task<bool> Permissions::requestMicrophone()
{
    ensureGstreamer();
    co_return anyOpens(CameraDevices::microphones(), "microphone");
}
