// SPDX-License-Identifier: MIT
// How the receiver presents the picture, and where those choices are stored.
#include "session_controller_fixture.h"

#include <QDir>

namespace {

using DisplaySettingsTest = SessionControllerTest;

TEST_F(DisplaySettingsTest, RotatingStepsThroughTheOrientationsClockwise)
{
    TestController &c = start();
    // The controller starts in auto, from which the first step leads to landscape. The fifth step
    // shows that the cycle wraps through portrait back to landscape and does not return to auto.
    const QList<std::pair<QString, int>> steps { { QStringLiteral("landscape"), 90 },
        { QStringLiteral("reversePortrait"), 180 }, { QStringLiteral("reverseLandscape"), 270 },
        { QStringLiteral("portrait"), 0 }, { QStringLiteral("landscape"), 90 } };
    for (const auto &[mode, rotation] : steps) {
        waitForTask(c.display().rotatePreview());
        EXPECT_EQ(c.display().orientationMode(), mode);
        EXPECT_EQ(c.display().rotation(), rotation);
    }
    // One call for each step, with the turn after 270 sent as 0 and not as 360.
    EXPECT_EQ(rotationsSent(), (QList<QVariant> { 90, 180, 270, 0, 90 }));
    EXPECT_EQ(storedText(QStringLiteral("orientationMode")), QStringLiteral("landscape"));
    EXPECT_EQ(notifications, 5);
}

TEST_F(DisplaySettingsTest, TwoQuickRotationsAdvanceTwoSteps)
{
    TestController &c = start();
    // Both start before either is awaited; each sees the other's change.
    auto first = c.display().rotatePreview();
    auto second = c.display().rotatePreview();
    waitForTask(std::move(first));
    waitForTask(std::move(second));
    // From auto the two steps are landscape and then reversePortrait. Ending in landscape would
    // mean that the second call had started from the old mode.
    EXPECT_EQ(c.display().orientationMode(), QStringLiteral("reversePortrait"));
}

TEST_F(DisplaySettingsTest, AnUnknownOrientationChangesNothing)
{
    TestController &c = start();
    // An unknown name is dropped before any effect: the mode stays auto, and nothing is sent,
    // stored or notified.
    waitForTask(c.display().setOrientationMode(QStringLiteral("upsideDown")));
    EXPECT_EQ(c.display().orientationMode(), QStringLiteral("auto"));
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(virtualCameraCalls.isEmpty());
    EXPECT_FALSE(stored(QStringLiteral("orientationMode")));
}

TEST_F(DisplaySettingsTest, TheVirtualCameraGetsSourceAndUserRotationTogether)
{
    TestController &c = start();
    report(QStringLiteral("sourceRotation"), { { QStringLiteral("rotation"), 270 } });
    waitForTask(c.display().setOrientationMode(QStringLiteral("reversePortrait")));
    // 270 from the source plus 180 from the user is 450, which wraps to 90.
    EXPECT_EQ(c.display().effectiveRotation(), 90);
    // The source report alone sends 270, as auto adds nothing. The user's choice then sends the
    // sum as one value, so the camera never gets the two parts separately.
    EXPECT_EQ(rotationsSent(), (QList<QVariant> { 270, 90 }));
}

TEST_F(DisplaySettingsTest, PanAndFreeCropAreClampedInMemoryAndStoredOncePerGesture)
{
    TestController &c = start();
    // Each axis is clamped on its own to the range -1 to 1, so 2.5 becomes 1 and -3 becomes -1.
    c.display().updateCropPosition(QPointF(2.5, -3));
    EXPECT_EQ(c.display().cropPosition(), QPointF(1, -1));
    // Moving changes memory only; the disk is written when the gesture is saved.
    EXPECT_FALSE(stored(QStringLiteral("cropPositionX")));
    waitForTask(c.display().saveCropPosition());
    EXPECT_EQ(storedDouble(QStringLiteral("cropPositionX")), 1.0);
    EXPECT_EQ(storedDouble(QStringLiteral("cropPositionY")), -1.0);
    // A reset stores the centre by itself, with no save call after it.
    waitForTask(c.display().resetCropPosition());
    EXPECT_EQ(storedDouble(QStringLiteral("cropPositionX")), 0.0);

    struct Case {
        QRectF asked; // left, top, right, bottom via QPointF pairs
        double left, top, right, bottom;
    };
    // Edges are clamped to 0 to 1, and a right or bottom edge that lies before its opposite is
    // moved up to it, not swapped. In the first row right 0.2 becomes 0.7, the left edge, which
    // leaves a width of zero.
    const QList<Case> cases {
        { QRectF(QPointF(0.7, 0.1), QPointF(0.2, 0.5)), 0.7, 0.1, 0.7, 0.5 },
        { QRectF(QPointF(-1, -1), QPointF(2, 2)), 0, 0, 1, 1 },
        { QRectF(QPointF(0.25, 0.9), QPointF(0.75, 0.3)), 0.25, 0.9, 0.75, 0.9 },
    };
    for (const Case &testCase : cases) {
        c.display().updateFreeCropRect(testCase.asked);
        const QRectF rect = c.display().freeCropRect();
        EXPECT_DOUBLE_EQ(rect.left(), testCase.left);
        EXPECT_DOUBLE_EQ(rect.top(), testCase.top);
        EXPECT_DOUBLE_EQ(rect.right(), testCase.right);
        EXPECT_DOUBLE_EQ(rect.bottom(), testCase.bottom);
    }
    // Saves what the last row left behind. The rectangle is stored as position and size: the width
    // is 0.75 - 0.25 = 0.5, and the height is 0.9 - 0.9 = 0.
    waitForTask(c.display().saveFreeCropRect());
    EXPECT_EQ(storedDouble(QStringLiteral("freeCropX")), 0.25);
    EXPECT_EQ(storedDouble(QStringLiteral("freeCropY")), 0.9);
    EXPECT_DOUBLE_EQ(*storedDouble(QStringLiteral("freeCropWidth")), 0.5);
    EXPECT_EQ(storedDouble(QStringLiteral("freeCropHeight")), 0.0);
    // One notification per move and one for the reset; none for the saves.
    EXPECT_EQ(notifications, 5);
}

TEST_F(DisplaySettingsTest, WithAPhoneSelectedDisplayChoicesBelongToThatPhone)
{
    TestController &c = start();
    // The serial, the first argument, becomes part of the settings keys, as in
    // device.R58M.cropMode.
    c.setSelectedUsbDevice(UsbDevice::create(QStringLiteral("R58M"), QStringLiteral("SM_G991B")));
    waitForTask(c.display().setCropMode(CropMode::free));
    waitForTask(c.display().setMirrorPreview(true));
    waitForTask(c.display().setOrientationMode(QStringLiteral("landscape")));
    EXPECT_EQ(storedText(QStringLiteral("device.R58M.cropMode")), QStringLiteral("free"));
    // Written by setCropMode along with the mode: free cropping counts as filling the screen.
    EXPECT_EQ(storedBool(QStringLiteral("device.R58M.fillScreen")), true);
    EXPECT_EQ(storedBool(QStringLiteral("device.R58M.mirrorPreview")), true);
    EXPECT_EQ(storedText(QStringLiteral("device.R58M.orientationMode")), QStringLiteral("landscape"));
    // The angle is stored beside the mode name, 90 for landscape.
    EXPECT_EQ(SettingsStore().getInt(QStringLiteral("device.R58M.rotation")), 90);
    // Only the orientation is written globally too.
    EXPECT_EQ(storedText(QStringLiteral("orientationMode")), QStringLiteral("landscape"));
    EXPECT_EQ(SettingsStore().getInt(QStringLiteral("rotation")), 90);
    EXPECT_FALSE(stored(QStringLiteral("cropMode")));
    EXPECT_FALSE(stored(QStringLiteral("mirrorPreview")));
    // Only the crop mode reaches the phone, where free is sent as fill. The mirror goes to the
    // virtual camera, which has its own record.
    EXPECT_EQ(log, QStringList { QStringLiteral("usb.setVideoGravity(fill)") });
    EXPECT_EQ(mirrorsSent(), QList<QVariant> { true });

    // A phone selected next owns the choices from then on, connected or not.
    c.setSelectedUsbDevice(UsbDevice::create(QStringLiteral("PX7"), QStringLiteral("Pixel_7")));
    waitForTask(c.display().setMirrorPreview(false));
    EXPECT_EQ(storedBool(QStringLiteral("device.PX7.mirrorPreview")), false);
    // The first phone's value is untouched by the choice made for the second.
    EXPECT_EQ(storedBool(QStringLiteral("device.R58M.mirrorPreview")), true);

    // A phone without serial stores globally.
    c.setSelectedUsbDevice(UsbDevice::create(QString(), QStringLiteral("Unknown")));
    waitForTask(c.display().setMirrorPreview(true));
    EXPECT_EQ(storedBool(QStringLiteral("mirrorPreview")), true);
}

TEST_F(DisplaySettingsTest, AConnectingPhoneGetsItsOwnDisplayBack)
{
    store(QStringLiteral("sourceRotationAware2"), true);
    store(QStringLiteral("device.R58M.orientationMode"), QStringLiteral("reverseLandscape"));
    store(QStringLiteral("device.R58M.mirrorPreview"), true);
    // Not a name the controller knows, which tests the fallback to fill.
    store(QStringLiteral("device.R58M.cropMode"), QStringLiteral("zoom"));
    // Outside the range that updateCropPosition allows. No Y is stored with it, so that half has
    // to come from memory.
    store(QStringLiteral("device.R58M.cropPositionX"), 3.0);
    store(QStringLiteral("device.R58M.freeCropX"), 0.5);
    store(QStringLiteral("device.R58M.freeCropWidth"), 0.25);
    TestController &c = start();
    // These values fill the gaps: whatever the phone has no stored key for must survive the
    // connection.
    c.display().updateCropPosition(QPointF(0.1, 0.2));
    c.display().updateFreeCropRect(QRectF(QPointF(0.1, 0.2), QPointF(0.9, 0.8)));
    c.setSelectedUsbDevice(UsbDevice::create(QStringLiteral("R58M"), QStringLiteral("SM_G991B")));
    // Drops what start-up and selection recorded, so the calls checked at the end come from the
    // connection alone.
    resetRecords();

    report(QStringLiteral("connected"), { { QStringLiteral("width"), 1920 }, { QStringLiteral("height"), 1080 } });
    EXPECT_EQ(c.display().orientationMode(), QStringLiteral("reverseLandscape"));
    EXPECT_EQ(c.display().rotation(), 270);
    EXPECT_TRUE(c.display().mirrorPreview());
    // An unknown framing frames as fill; the stored pan is taken unclamped.
    EXPECT_EQ(c.display().cropMode(), CropMode::fill);
    EXPECT_TRUE(c.display().fillScreen());
    // X is the stored 3.0, and Y is the 0.2 set before connecting.
    EXPECT_EQ(c.display().cropPosition(), QPointF(3.0, 0.2));
    EXPECT_DOUBLE_EQ(c.display().freeCropRect().left(), 0.5);
    EXPECT_DOUBLE_EQ(c.display().freeCropRect().top(), 0.2);
    // The stored left and width give 0.5 + 0.25 = 0.75. Top and height have no stored value, so
    // the bottom stays at 0.8.
    EXPECT_DOUBLE_EQ(c.display().freeCropRect().right(), 0.75);
    EXPECT_DOUBLE_EQ(c.display().freeCropRect().bottom(), 0.8);
    EXPECT_EQ(rotationsSent(), QList<QVariant> { 270 });
    EXPECT_EQ(mirrorsSent(), QList<QVariant> { true });
}

TEST_F(DisplaySettingsTest, APhoneNeverSeenKeepsTheDisplayButTakesTheGlobalOrientation)
{
    TestController &c = start();
    // No phone is selected yet, so these choices belong to none, and NEW1 has no settings of its
    // own when it connects.
    waitForTask(c.display().setMirrorPreview(true));
    waitForTask(c.display().setCropMode(CropMode::fill));
    c.display().updateCropPosition(QPointF(0.5, 0.5));
    c.setSelectedUsbDevice(UsbDevice::create(QStringLiteral("NEW1"), QStringLiteral("Phone")));
    report(QStringLiteral("connected"), {});
    EXPECT_EQ(c.display().orientationMode(), QStringLiteral("auto"));
    EXPECT_TRUE(c.display().mirrorPreview());
    EXPECT_EQ(c.display().cropMode(), CropMode::fill);
    EXPECT_EQ(c.display().cropPosition(), QPointF(0.5, 0.5));

    // The orientation chosen for one phone is the start of the next one's.
    waitForTask(c.display().setOrientationMode(QStringLiteral("landscape")));
    c.setSelectedUsbDevice(UsbDevice::create(QStringLiteral("NEW2"), QStringLiteral("Phone")));
    waitForTask(c.display().setOrientationMode(QStringLiteral("auto")));
    EXPECT_EQ(storedText(QStringLiteral("orientationMode")), QStringLiteral("auto"));
    c.setSelectedUsbDevice(UsbDevice::create(QStringLiteral("NEW3"), QStringLiteral("Phone")));
    report(QStringLiteral("connected"), {});
    // NEW3 has no orientation of its own and takes the global one, last set through NEW2.
    EXPECT_EQ(c.display().orientationMode(), QStringLiteral("auto"));
    c.setSelectedUsbDevice(UsbDevice::create(QStringLiteral("NEW1"), QStringLiteral("Phone")));
    report(QStringLiteral("connected"), {});
    // NEW1 has its own stored orientation, which wins over the global auto.
    EXPECT_EQ(c.display().orientationMode(), QStringLiteral("landscape"));
    EXPECT_EQ(c.display().rotation(), 90);
}

TEST_F(DisplaySettingsTest, AFailedWriteKeepsTheChangeInMemoryAndStopsTheRest)
{
    TestController &c = start();
    c.setSelectedUsbDevice(UsbDevice::create(QStringLiteral("R58M"), QStringLiteral("SM_G991B")));
    resetRecords();
    // From here on nothing reaches the disk.
    const QString path = SettingsStore::defaultFilePath();
    QFile::remove(path);
    // A directory with something in it now stands where the settings file belongs, so the store
    // cannot put a file there and each write fails.
    QDir().mkpath(path + QStringLiteral("/x"));

    // The setter changes memory first and then writes, so the error reaches the caller with the
    // new value already in effect.
    EXPECT_THROW(waitForTask(c.display().setMirrorPreview(true)), SettingsError);
    EXPECT_TRUE(c.display().mirrorPreview());
    EXPECT_THROW(waitForTask(c.display().setCropMode(CropMode::fill)), SettingsError);
    EXPECT_EQ(c.display().cropMode(), CropMode::fill);
    EXPECT_THROW(waitForTask(c.display().setOrientationMode(QStringLiteral("landscape"))), SettingsError);
    EXPECT_EQ(c.display().rotation(), 90);
    // Telling the camera, the phone and the listeners comes after the write, so the exception
    // skips all three.
    EXPECT_TRUE(virtualCameraCalls.isEmpty());
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(notifications, 0);
}

} // namespace
