// SPDX-License-Identifier: MIT
// Kestrova Camera's /dev/video output, read back as an app that only opens
// V4L2 devices would. It needs a v4l2loopback device labelled "Kestrova
// Camera", which only the kernel can make: without one it is skipped.
#include "data/platform/gst/gst_ptr.h"
#include "data/services/video_renderer.h"
#include "linux/linux_virtual_camera.h"
#include "linux/loopback_device_finder.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(LoopbackOutputTest, TheDeviceShowsTheWaitingPictureAtTheQualitysSize)
{
    const std::optional<QString> device = LoopbackDeviceFinder().find();
    if (!device)
        GTEST_SKIP() << "no V4L2 loopback device labelled \"Kestrova Camera\" (a kernel module makes it: "
                     << LoopbackDeviceFinder::creationCommand().toStdString()
                     << "); a machine that cannot load modules has none";
    gst_init(nullptr, nullptr);
    // PipeWire stays out of it: only the device is tested.
    qputenv("PIPEWIRE_RUNTIME_DIR", "/nonexistent");
    qputenv("PIPEWIRE_REMOTE", "/nonexistent/pipewire-0");
    VideoRenderer received;
    LinuxVirtualCamera camera(received);
    VirtualCameraPicture picture = camera.picture();
    picture.size = QSize(1280, 720);
    camera.show(picture);
    camera.enable();
    ASSERT_TRUE(camera.status().enabled) << camera.status().message.toStdString();

    const QString launch = QStringLiteral("v4l2src device=%1 num-buffers=10 ! fakesink name=sink").arg(*device);
    GError *error = nullptr;
    auto reader = sinkObject(gst_parse_launch(launch.toUtf8().constData(), &error));
    ASSERT_EQ(error, nullptr);
    gst_element_set_state(reader.get(), GST_STATE_PLAYING);
    auto bus = GstBusPtr::adopt(gst_element_get_bus(reader.get()));
    // The camera's frames are pushed from this thread's event loop.
    GstMessagePtr end;
    const bool ended = QTest::qWaitFor(
        [&] {
            end = GstMessagePtr::adopt(
                gst_bus_pop_filtered(bus.get(), GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
            return bool(end);
        },
        10000);
    auto pad = GstPadPtr::adopt(gst_element_get_static_pad(
        GstElementPtr::adopt(gst_bin_get_by_name(GST_BIN(reader.get()), "sink")).get(), "sink"));
    auto caps = GstCapsPtr::adopt(gst_pad_get_current_caps(pad.get()));
    gst_element_set_state(reader.get(), GST_STATE_NULL);
    ASSERT_TRUE(ended && end && GST_MESSAGE_TYPE(end.get()) == GST_MESSAGE_EOS) << "no ten frames from " << device->toStdString();
    ASSERT_TRUE(caps);
    const GstStructure *format = gst_caps_get_structure(caps.get(), 0);
    int width = 0, height = 0;
    gst_structure_get_int(format, "width", &width);
    gst_structure_get_int(format, "height", &height);
    EXPECT_EQ(QSize(width, height), QSize(1280, 720));
}

} // namespace
