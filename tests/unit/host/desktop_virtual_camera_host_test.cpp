// SPDX-License-Identifier: MIT
#include "desktop_virtual_camera_host.h"

#include "support/qt_printers.h"
#include "support/showing_virtual_camera.h"

#include <QtNumeric>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// Checks the host that stands between the app's display settings and an optional virtual camera
// and microphone. Without components it answers with fixed statuses and accepts the display
// values; with a camera attached, an accepted value must reach it as one whole picture that
// differs from the earlier one only in its own part, and a refused value must not reach it.
// ShowingVirtualCamera records the picture in shown, the number of times one was shown in shows,
// and the switch in on.
TEST(DesktopVirtualCameraHostTest, WithoutItsComponentsItSaysWhatThisProgramLacks)
{
    DesktopVirtualCameraHost host;
    const VirtualCameraStatus camera { .available = false,
        .installed = false,
        .enabled = false,
        .message = QStringLiteral("The Linux receiver is available, but this program was started without its "
                                  "Kestrova Camera component.") };
    EXPECT_EQ(DesktopVirtualCameraHost::missingCameraStatus(), camera);
    EXPECT_EQ(host.cameraStatus(), camera);
    EXPECT_EQ(host.enableCamera(), camera);
    EXPECT_EQ(host.disableCamera(), camera);
    // Switching off what is already off gives the same answer again.
    EXPECT_EQ(host.disableCamera(), camera);

    const VirtualMicrophoneStatus microphone { .available = false,
        .enabled = false,
        .message = QStringLiteral("This program was started without its Kestrova Microphone component.") };
    EXPECT_EQ(DesktopVirtualCameraHost::missingMicrophoneStatus(), microphone);
    EXPECT_EQ(host.microphoneStatus(), microphone);
    EXPECT_EQ(host.enableMicrophone(), microphone);
    EXPECT_EQ(host.disableMicrophone(), microphone);
}

TEST(DesktopVirtualCameraHostTest, WithoutACameraEveryDisplayValueIsAccepted)
{
    // So the app's display settings work the same on a build without one;
    // there is no picture for a value to be wrong for.
    DesktopVirtualCameraHost host;
    EXPECT_TRUE(host.setRotation(90));
    EXPECT_TRUE(host.setMirror(true));
    // Values of this kind, and the NaN position in the next call, are refused further down once a
    // camera is attached.
    EXPECT_TRUE(host.setCropMode(static_cast<CropMode>(7)));
    EXPECT_TRUE(host.setCropGeometry(QPointF(qQNaN(), 0), QRectF(0, 0, 1, 1)));
    EXPECT_TRUE(host.setQuality(QStringLiteral("no such quality")));
    EXPECT_TRUE(host.setFallbackImage(std::nullopt));
}

TEST(DesktopVirtualCameraHostTest, SwitchingTheCameraAnswersWithItsStatusAfterwards)
{
    ShowingVirtualCamera camera;
    DesktopVirtualCameraHost host;
    // A null pointer stands for a component that is absent. The camera is declared before the
    // host, so it is destroyed after it.
    host.attach(&camera, nullptr);
    EXPECT_TRUE(host.enableCamera().enabled);
    EXPECT_TRUE(camera.on);
    EXPECT_EQ(host.cameraStatus(), camera.status());
    EXPECT_FALSE(host.disableCamera().enabled);
    EXPECT_FALSE(host.disableCamera().enabled);
    EXPECT_FALSE(camera.on);
    // The microphone is a component of its own, and this host has none.
    EXPECT_EQ(host.enableMicrophone(), DesktopVirtualCameraHost::missingMicrophoneStatus());
}

// A picture unlike the default in every part a display value sets.
VirtualCameraPicture shownBefore()
{
    VirtualCameraPicture picture;
    picture.rotation = 90;
    picture.cropMode = CropMode::free;
    picture.cropPosition = QPointF(0.2, 0.2);
    // The two-point QRectF takes the top-left and bottom-right corners, so this is 0.8 wide and
    // 0.8 high, not 0.9.
    picture.freeCropRect = QRectF(QPointF(0.1, 0.1), QPointF(0.9, 0.9));
    picture.size = QSize(1280, 720);
    picture.frameRate = 60;
    picture.fallbackImagePath = QStringLiteral("/pictures/old.png");
    return picture;
}

// Each case pairs a setter call with the same edit made by hand on the starting picture. Comparing
// whole pictures catches a setter that resets or overwrites a part that is not its own.
TEST(DesktopVirtualCameraHostTest, EachDisplayValueChangesItsOwnPartOfThePicture)
{
    using Host = DesktopVirtualCameraHost;
    struct Case {
        const char *name;
        std::function<bool(Host &)> send;
        std::function<void(VirtualCameraPicture &)> change;
    };
    // Sent together with the pan position, because one call sets both.
    const QRectF rect(QPointF(0.25, 0), QPointF(1, 0.75));
    const QList<Case> cases {
        { "rotation", [](Host &h) { return h.setRotation(270); }, [](auto &p) { p.rotation = 270; } },
        { "mirror", [](Host &h) { return h.setMirror(true); }, [](auto &p) { p.mirror = true; } },
        { "crop mode", [](Host &h) { return h.setCropMode(CropMode::fill); },
            [](auto &p) { p.cropMode = CropMode::fill; } },
        { "crop geometry", [&](Host &h) { return h.setCropGeometry(QPointF(-1, 0.5), rect); },
            [&](auto &p) {
                p.cropPosition = QPointF(-1, 0.5);
                p.freeCropRect = rect;
            } },
        { "quality", [](Host &h) { return h.setQuality(QStringLiteral("1080p60")); },
            [](auto &p) {
                // One quality name sets two parts: 1080p60 gives 1920x1080 and 60 frames.
                p.size = QSize(1920, 1080);
                p.frameRate = 60;
            } },
        { "unknown quality, the default", [](Host &h) { return h.setQuality(QStringLiteral("8k120")); },
            [](auto &p) {
                // An unknown name is accepted and replaced by 1920x1080 at 30; it does not keep
                // the 1280x720 at 60 shown before.
                p.size = QSize(1920, 1080);
                p.frameRate = 30;
            } },
        { "fallback image", [](Host &h) { return h.setFallbackImage(QStringLiteral("/pictures/away.png")); },
            [](auto &p) { p.fallbackImagePath = QStringLiteral("/pictures/away.png"); } },
        { "no fallback image", [](Host &h) { return h.setFallbackImage(std::nullopt); },
            [](auto &p) { p.fallbackImagePath = std::nullopt; } },
        { "an empty fallback path, none", [](Host &h) { return h.setFallbackImage(QString()); },
            [](auto &p) { p.fallbackImagePath = std::nullopt; } },
    };
    for (const Case &c : cases) {
        // A new camera and host for each case, so neither a changed picture nor the show count
        // carries over to the next.
        ShowingVirtualCamera camera;
        camera.shown = shownBefore();
        DesktopVirtualCameraHost host;
        host.attach(&camera, nullptr);
        EXPECT_TRUE(c.send(host)) << c.name;
        VirtualCameraPicture expected = shownBefore();
        c.change(expected);
        EXPECT_EQ(camera.shown, expected) << c.name;
        // Fails when a setter shows the picture twice, even if the final picture is right.
        EXPECT_EQ(camera.shows, 1) << c.name;
    }
}

TEST(DesktopVirtualCameraHostTest, AValueTheCameraCannotUseIsRefusedAndChangesNothing)
{
    const double nan = qQNaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // NaN makes ordered comparisons false, so a check for values below a minimum or above a
    // maximum lets it through. The cases put NaN and infinity in different parts of the geometry
    // to make sure that finiteness is tested by itself.
    const QList<std::pair<const char *, std::function<bool(DesktopVirtualCameraHost &)>>> cases {
        { "crop mode none of the three", [](auto &h) { return h.setCropMode(static_cast<CropMode>(3)); } },
        { "pan position not a number",
            [&](auto &h) { return h.setCropGeometry(QPointF(0, nan), QRectF(0, 0, 1, 1)); } },
        { "rectangle edge not a number",
            [&](auto &h) { return h.setCropGeometry(QPointF(), QRectF(QPointF(nan, 0), QPointF(1, 1))); } },
        { "rectangle edge infinite",
            [&](auto &h) { return h.setCropGeometry(QPointF(), QRectF(QPointF(0, 0), QPointF(1, infinity))); } },
    };
    for (const auto &[name, send] : cases) {
        ShowingVirtualCamera camera;
        camera.shown = shownBefore();
        DesktopVirtualCameraHost host;
        host.attach(&camera, nullptr);
        EXPECT_FALSE(send(host)) << name;
        EXPECT_EQ(camera.shown, shownBefore()) << name;
        // Showing the old picture again would leave shown equal, so only this count can tell that
        // nothing was sent.
        EXPECT_EQ(camera.shows, 0) << name;
    }
}

} // namespace
