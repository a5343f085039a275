// SPDX-License-Identifier: MIT
// The app's virtual-camera service over the desktop program's own host, as
// the window and the headless program run it, and without any host.
#include "data/platform/missing_plugin_exception.h"
#include "data/services/virtual_camera_service.h"
#include "desktop_virtual_camera_host.h"
#include "support/listening_virtual_camera_host.h"
#include "support/qt_printers.h"
#include "support/showing_virtual_camera.h"
#include "support/wait_for_task.h"
#include "virtual_microphone_component.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <functional>

namespace {

QVariantMap asMap(const VirtualCameraStatus &status)
{
    return { { QStringLiteral("available"), status.available }, { QStringLiteral("installed"), status.installed },
        { QStringLiteral("enabled"), status.enabled }, { QStringLiteral("message"), status.message } };
}

QVariantMap asMap(const VirtualMicrophoneStatus &status)
{
    return { { QStringLiteral("available"), status.available }, { QStringLiteral("enabled"), status.enabled },
        { QStringLiteral("message"), status.message } };
}

class VirtualCameraServiceTest : public testing::Test {
protected:
    DesktopVirtualCameraHost host;
    VirtualCameraService service { &host };
};

TEST_F(VirtualCameraServiceTest, AHostWithoutItsCameraReportsItUnavailableWithItsSentence)
{
    EXPECT_TRUE(waitForTask(service.isSupported()));
    const QVariantMap status = waitForTask(service.getStatus());
    EXPECT_EQ(status, asMap(DesktopVirtualCameraHost::missingCameraStatus()));
    EXPECT_EQ(status.value(QStringLiteral("available")), false);
    EXPECT_EQ(status.value(QStringLiteral("installed")), false);
    EXPECT_EQ(status.value(QStringLiteral("enabled")), false);
    EXPECT_TRUE(status.value(QStringLiteral("message")).toString().startsWith(QStringLiteral("The Linux receiver")));
    // Switching on cannot succeed, and switching off, even twice, reports off.
    EXPECT_FALSE(waitForTask(service.setEnabled(true)));
    EXPECT_FALSE(waitForTask(service.setEnabled(false)));
    EXPECT_FALSE(waitForTask(service.setEnabled(false)));
    EXPECT_EQ(waitForTask(service.getStatus()), status);
    // The display values are taken without a picture to change.
    EXPECT_NO_THROW(waitForTask(service.setRotation(90)));
    EXPECT_NO_THROW(waitForTask(service.setMirror(true)));
    EXPECT_NO_THROW(waitForTask(service.setCropMode(CropMode::fill)));
}

// A microphone that is on only while asked to be, as a host with PipeWire.
class SwitchedMicrophone : public VirtualMicrophoneComponent {
public:
    VirtualMicrophoneStatus status() override
    {
        return { .available = true, .enabled = on, .message = QStringLiteral("words") };
    }
    void enable() override { on = true; }
    void disable() override { on = false; }
    bool on = false;
};

TEST_F(VirtualCameraServiceTest, TheMicrophoneIsSwitchedBesideTheCameraAndMissingItSaysWhy)
{
    const QVariantMap missing = waitForTask(service.getMicrophoneStatus());
    EXPECT_EQ(missing, asMap(DesktopVirtualCameraHost::missingMicrophoneStatus()));
    EXPECT_FALSE(missing.value(QStringLiteral("message")).toString().isEmpty());
    EXPECT_FALSE(waitForTask(service.setMicrophoneEnabled(true)));

    SwitchedMicrophone microphone;
    host.attach(nullptr, &microphone);
    EXPECT_TRUE(waitForTask(service.setMicrophoneEnabled(true)));
    EXPECT_TRUE(microphone.on);
    EXPECT_EQ(waitForTask(service.getMicrophoneStatus()),
        (QVariantMap { { QStringLiteral("available"), true }, { QStringLiteral("enabled"), true },
            { QStringLiteral("message"), QStringLiteral("words") } }));
    EXPECT_FALSE(waitForTask(service.setMicrophoneEnabled(false)));
    EXPECT_FALSE(microphone.on);
    // The camera's switch leaves the microphone alone.
    waitForTask(service.setEnabled(true));
    EXPECT_FALSE(microphone.on);
}

TEST(VirtualCameraServiceDisplayTest, EachDisplayValueReachesTheHostAsGiven)
{
    QList<MethodCall> calls;
    ListeningVirtualCameraHost host(calls);
    VirtualCameraService service(&host);
    waitForTask(service.setRotation(270));
    waitForTask(service.setMirror(true));
    waitForTask(service.setCropMode(CropMode::free));
    waitForTask(service.setCropGeometry(QPointF(0.5, -0.25), QRectF(QPointF(0.25, 0.125), QPointF(0.75, 0.875))));
    waitForTask(service.setQuality(QStringLiteral("720p30")));
    waitForTask(service.setFallbackImage(QStringLiteral("/pictures/away.png")));
    waitForTask(service.setFallbackImage(std::nullopt));

    const QList<std::pair<QString, QVariantMap>> expected {
        { QStringLiteral("setRotation"), { { QStringLiteral("rotation"), 270 } } },
        { QStringLiteral("setMirror"), { { QStringLiteral("mirror"), true } } },
        { QStringLiteral("setCropMode"), { { QStringLiteral("mode"), QStringLiteral("free") } } },
        { QStringLiteral("setCropGeometry"),
            { { QStringLiteral("x"), 0.5 }, { QStringLiteral("y"), -0.25 }, { QStringLiteral("left"), 0.25 },
                { QStringLiteral("top"), 0.125 }, { QStringLiteral("right"), 0.75 },
                { QStringLiteral("bottom"), 0.875 } } },
        { QStringLiteral("setQuality"), { { QStringLiteral("quality"), QStringLiteral("720p30") } } },
        { QStringLiteral("setFallbackImage"), { { QStringLiteral("path"), QStringLiteral("/pictures/away.png") } } },
        { QStringLiteral("setFallbackImage"), { { QStringLiteral("path"), QVariant() } } },
    };
    ASSERT_EQ(calls.size(), expected.size());
    for (qsizetype i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].method(), expected[i].first) << i;
        EXPECT_EQ(calls[i].arguments().toMap(), expected[i].second) << calls[i].method().toStdString();
    }
}

TEST_F(VirtualCameraServiceTest, TheCameraIsSwitchedAndAValueItRefusesIsDropped)
{
    ShowingVirtualCamera camera;
    host.attach(&camera, nullptr);
    EXPECT_TRUE(waitForTask(service.setEnabled(true)));
    EXPECT_TRUE(camera.on);
    EXPECT_EQ(waitForTask(service.getStatus()), asMap(camera.status()));
    EXPECT_FALSE(waitForTask(service.setEnabled(false)));
    EXPECT_FALSE(camera.on);

    waitForTask(service.setCropMode(CropMode::fill));
    EXPECT_NO_THROW(waitForTask(service.setCropMode(static_cast<CropMode>(7))));
    EXPECT_NO_THROW(waitForTask(service.setCropGeometry(QPointF(qQNaN(), 0), QRectF(0, 0, 1, 1))));
    EXPECT_EQ(camera.shown.cropMode, CropMode::fill);
    EXPECT_EQ(camera.shown.cropPosition, QPointF());
}

TEST(VirtualCameraServiceWithoutHostTest, StatusIsUnavailableAndDisplayValuesRaise)
{
    VirtualCameraService service(nullptr);
    const QVariantMap unavailable { { QStringLiteral("enabled"), false }, { QStringLiteral("available"), false } };
    EXPECT_EQ(waitForTask(service.getStatus()), unavailable);
    EXPECT_EQ(waitForTask(service.getMicrophoneStatus()), unavailable);
    EXPECT_FALSE(waitForTask(service.setEnabled(true)));
    EXPECT_FALSE(waitForTask(service.setMicrophoneEnabled(true)));
    // The Linux host frames the picture itself, so every value needs it.
    const QList<std::pair<const char *, std::function<QCoro::Task<>()>>> values {
        { "rotation", [&] { return service.setRotation(90); } },
        { "mirror", [&] { return service.setMirror(true); } },
        { "crop mode", [&] { return service.setCropMode(CropMode::fill); } },
        { "crop geometry", [&] { return service.setCropGeometry(QPointF(), QRectF(0, 0, 1, 1)); } },
        { "quality", [&] { return service.setQuality(QStringLiteral("1080p30")); } },
        { "fallback image", [&] { return service.setFallbackImage(std::nullopt); } },
    };
    for (const auto &[name, send] : values)
        EXPECT_THROW(waitForTask(send()), MissingPluginException) << name;
}

} // namespace
