// SPDX-License-Identifier: MIT
#include "data/platform/camera_devices.h"

#include "data/platform/gst/test_camera_source.h"

#include <QDebug>

namespace {

// Lists capture devices, real ones through a GStreamer device monitor and test ones from
// environment variables, and turns a chosen device into a source bin. Callers pick an index into
// the list, ask whether that camera offers a mode, then create the source. Mode checks and source
// creation build their caps in the same helper, so both judge a camera by the same size and frame
// rate. Listing reports a failure as an empty list, and creation as an empty pointer.
std::vector<CaptureDevice> monitorDevices(const char *classes, const char *caps, const QString &kind)
{
    std::vector<CaptureDevice> found;
    auto monitor = sinkObject(gst_device_monitor_new());
    auto filter = GstCapsPtr::adopt(gst_caps_from_string(caps));
    gst_device_monitor_add_filter(monitor.get(), classes, filter.get());
    if (!gst_device_monitor_start(monitor.get())) {
        qWarning().noquote() << "Kestrova could not list" << kind << "devices";
        return found;
    }
    GList *devices = gst_device_monitor_get_devices(monitor.get());
    for (GList *item = devices; item; item = item->next) {
        // The list hands over a reference to each device, which is adopted here; that is why only
        // the list's own cells are freed after the loop.
        auto device = GstDevicePtr::adopt(GST_DEVICE(item->data));
        GCharPtr name = GCharPtr::adopt(gst_device_get_display_name(device.get()));
        // Real devices carry -1 and no modes, where test devices carry an index from 0. The name
        // was fetched before the device is moved away.
        found.push_back(CaptureDevice { QString::fromUtf8(name.get()), kind, std::move(device), -1, {} });
    }
    g_list_free(devices);
    gst_device_monitor_stop(monitor.get());
    return found;
}

GstCapsPtr modeCaps(const char *media, const VideoMode &mode)
{
    return GstCapsPtr::adopt(gst_caps_new_simple(media, "width", G_TYPE_INT, mode.width, "height", G_TYPE_INT,
        mode.height, "framerate", GST_TYPE_FRACTION, mode.frameRate, 1, nullptr));
}

bool deviceOffers(GstDevice *device, const GstCapsPtr &wanted)
{
    auto caps = GstCapsPtr::adopt(gst_device_get_caps(device));
    // Caps intersect when they share at least one format, so a device that lists a range of sizes
    // matches a single size within it.
    return caps && gst_caps_can_intersect(caps.get(), wanted.get());
}

// element ! capsfilter(...) [! decoder] ! videoconvert ! I420, in a bin.
GstElementPtr wrapSource(GstElement *source, std::initializer_list<GstElement *> chain)
{
    auto bin = sinkObject(gst_bin_new(nullptr));
    // The bin takes ownership of what is added to it, so the elements go when the bin goes.
    gst_bin_add(GST_BIN(bin.get()), source);
    GstElement *previous = source;
    for (GstElement *element : chain) {
        gst_bin_add(GST_BIN(bin.get()), element);
        if (!gst_element_link(previous, element))
            return {};
        previous = element;
    }
    auto pad = GstPadPtr::adopt(gst_element_get_static_pad(previous, "src"));
    // The ghost pad exposes the last element's output as the bin's own, so the bin links like a
    // single element.
    gst_element_add_pad(bin.get(), gst_ghost_pad_new("src", pad.get()));
    return bin;
}

GstElement *capsFilter(const GstCapsPtr &caps)
{
    GstElement *filter = gst_element_factory_make("capsfilter", nullptr);
    g_object_set(filter, "caps", caps.get(), nullptr);
    return filter;
}

} // namespace

namespace CameraDevices {

std::vector<CaptureDevice> cameras()
{
    // Being set is enough here, even with no value, which then lists no cameras; the microphone
    // variable must hold something.
    if (qEnvironmentVariableIsSet("KESTROVA_TEST_CAMERA")) {
        std::vector<CaptureDevice> tests;
        const auto cameras = qEnvironmentVariable("KESTROVA_TEST_CAMERA").split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString &modes : cameras) {
            // Taken before the push, so the first camera has index 0 and is shown as number 1.
            const int index = int(tests.size());
            tests.push_back(CaptureDevice { QStringLiteral("Kestrova test camera %1").arg(index + 1),
                QStringLiteral("video"), {}, index, VideoMode::parseList(modes) });
        }
        return tests;
    }
    return monitorDevices("Video/Source", "video/x-raw;image/jpeg", QStringLiteral("video"));
}

std::vector<CaptureDevice> microphones()
{
    if (!qEnvironmentVariable("KESTROVA_TEST_MICROPHONE").isEmpty())
        return { CaptureDevice { QStringLiteral("Kestrova test microphone"), QStringLiteral("audio"), {}, 0, {} } };
    return monitorDevices("Audio/Source", "audio/x-raw", QStringLiteral("audio"));
}

std::size_t indexForFacing(std::size_t count, bool frontCamera)
{
    if (count == 0)
        return 0;
    // For the back camera, three cameras give min(1, 2) = 1 and a single one gives min(1, 0) = 0.
    // With no cameras the 0 returned above is not a valid index, so check the list first.
    return frontCamera ? 0 : std::min<std::size_t>(1, count - 1);
}

std::size_t nextIndex(std::size_t count, std::size_t current)
{
    // Wraps at the end: after index 2 of 3 comes 0. The zero test keeps the modulo from dividing
    // by zero.
    return count == 0 ? 0 : (current + 1) % count;
}

bool supports(const CaptureDevice &camera, const VideoMode &mode)
{
    if (camera.isTest())
        return std::find(camera.testModes.begin(), camera.testModes.end(), mode) != camera.testModes.end();
    if (!camera.device)
        return false;
    // Either format will do, as createSource() decodes JPEG itself.
    return deviceOffers(camera.device.get(), modeCaps("video/x-raw", mode))
        || deviceOffers(camera.device.get(), modeCaps("image/jpeg", mode));
}

GstElementPtr createSource(const CaptureDevice &device, const VideoMode &mode)
{
    if (device.kind == QLatin1String("audio")) {
        GstElement *source = nullptr;
        if (device.isTest()) {
            source = gst_element_factory_make("audiotestsrc", nullptr);
            if (source) {
                // A live source paces itself by the clock, as a microphone does, instead of
                // producing samples as fast as they are taken.
                g_object_set(source, "is-live", TRUE, "volume", 0.2, nullptr);
                gst_util_set_object_arg(G_OBJECT(source), "wave", "sine");
            }
        } else if (device.device) {
            source = gst_device_create_element(device.device.get(), nullptr);
        }
        if (!source)
            return {};
        // No caps are fixed for audio; the converter and resampler adapt to the format and rate
        // that the next element asks for.
        return wrapSource(source,
            { gst_element_factory_make("audioconvert", nullptr), gst_element_factory_make("audioresample", nullptr) });
    }

    if (device.isTest())
        return supports(device, mode) ? TestCameraSource::create(device.testIndex, mode) : GstElementPtr();
    if (!device.device)
        return {};
    GstElement *source = gst_device_create_element(device.device.get(), nullptr);
    if (!source)
        return {};
    // Pins the output format, so what follows sees I420 whichever chain is built below.
    auto i420 = GstCapsPtr::adopt(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", nullptr));
    // Raw when the camera can, else its MJPEG decoded here.
    auto raw = modeCaps("video/x-raw", mode);
    if (deviceOffers(device.device.get(), raw))
        return wrapSource(
            source, { capsFilter(raw), gst_element_factory_make("videoconvert", nullptr), capsFilter(i420) });
    // Reached whenever raw does not match, without testing JPEG, so supports() has to have
    // accepted the mode beforehand.
    return wrapSource(source,
        { capsFilter(modeCaps("image/jpeg", mode)), gst_element_factory_make("jpegdec", nullptr),
            gst_element_factory_make("videoconvert", nullptr), capsFilter(i420) });
}

} // namespace CameraDevices
