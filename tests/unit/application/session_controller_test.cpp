// SPDX-License-Identifier: MIT
// Start-up loading, settings, stop and disposal of the session controller.
#include "session_controller_fixture.h"

#include "application/describe_error.h"
#include "data/services/video_renderer.h"
#include "domain/errors/state_error.h"
#include "domain/models/link_statuses.h"

#include <QDir>
#include <QImage>
#include <QFile>
#include <QFileInfo>

namespace {

// Starts a session controller over a settings store and fake platform services, then compares its
// getters, the stored values, the recorded service calls and the count of change notifications.
// Values put in the store before start() play the part of an earlier run, and another start() in
// the same test reads what the last controller left behind. Setters are coroutines, so
// waitForTask() must finish them before their results are checked. Tests that compare call records
// exactly depend on what was recorded before, hence the resets after some preparations.
TEST_F(SessionControllerTest, AFirstStartWithAnEmptyStoreHasEveryDefault)
{
    const TestController &c = start();
    EXPECT_TRUE(c.isReady());
    EXPECT_EQ(c.status(), LinkStatuses::ready);
    EXPECT_FALSE(c.pairing().has_value());
    EXPECT_FALSE(c.settings().sendVideoEnabled());
    EXPECT_TRUE(c.settings().receiveVideoEnabled());
    EXPECT_TRUE(c.settings().keepScreenOn());
    EXPECT_TRUE(c.settings().audioEnabled());
    EXPECT_FALSE(c.settings().useFrontCamera());
    EXPECT_EQ(c.settings().defaultTransport(), LinkTransport::wifi);
    EXPECT_EQ(c.settings().preferredRole(), LinkRole::camera);
    EXPECT_FALSE(c.settings().launchDirectly());
    EXPECT_EQ(c.qualityChoice().quality(), QStringLiteral("1080p30"));
    EXPECT_EQ(c.qualityChoice().label(), QStringLiteral("1080p 30 FPS"));
    EXPECT_EQ(c.qualityChoice().available().size(), 4u);
    EXPECT_EQ(c.display().orientationMode(), QStringLiteral("auto"));
    EXPECT_EQ(c.display().cropMode(), CropMode::fit);
    EXPECT_EQ(c.display().freeCropRect(), QRectF(0, 0, 1, 1));
    // The source size starts at 16 by 9, so the display has a shape to work with before any real
    // picture size is known.
    EXPECT_EQ(c.display().sourceWidth(), 16);
    EXPECT_EQ(c.display().sourceHeight(), 9);
    EXPECT_EQ(c.settings().fallbackImagePath(), std::nullopt);
    EXPECT_EQ(c.settings().preferredNetworkInterface(), std::nullopt);
    EXPECT_EQ(c.localRenderer()->isInitialized(), true);

    // The host has no component: switching on fails and is remembered as off.
    EXPECT_FALSE(c.settings().virtualCameraEnabled());
    EXPECT_EQ(storedBool(QStringLiteral("virtualCameraEnabled")), false);
    // The first start leaves this marker behind. It is what makes the removal of stored rotations
    // a one-time step.
    EXPECT_EQ(storedBool(QStringLiteral("sourceRotationAware2")), true);
}

TEST_F(SessionControllerTest, StartUpHandsTheDisplayToTheVirtualCameraInOrder)
{
    // With the marker already stored, the one-time removal is skipped. Without this line the
    // orientation and the 270 below would be dropped, and the virtual camera would not get them.
    store(QStringLiteral("sourceRotationAware2"), true);
    store(QStringLiteral("orientationMode"), QStringLiteral("reverseLandscape"));
    store(QStringLiteral("rotation"), 270);
    store(QStringLiteral("mirrorPreview"), true);
    // No cropMode is stored, so the crop mode comes from this boolean alone: true is read as
    // CropMode::fill and sent to the host as "fill".
    store(QStringLiteral("fillScreen"), true);
    const TestController &c = start({}, true);
    QStringList methods;
    for (const MethodCall &call : virtualCameraCalls)
        methods.append(call.method());
    // What a host with a component frames the picture by (this build's Linux
    // host carries one), then the devices: the camera takes the quality's
    // size and rate as it is turned on, so it is turned on last.
    EXPECT_EQ(methods,
        (QStringList { QStringLiteral("setRotation"), QStringLiteral("setMirror"), QStringLiteral("setCropMode"),
            QStringLiteral("setCropGeometry"), QStringLiteral("setQuality"), QStringLiteral("setFallbackImage"),
            QStringLiteral("enableMicrophone"), QStringLiteral("enable") }));
    // An ASSERT, because the lines below index into the list and a shorter one would be read past
    // its end.
    ASSERT_EQ(virtualCameraCalls.size(), 8);
    EXPECT_EQ(virtualCameraCalls[2].arguments().toMap().value(QStringLiteral("mode")), QStringLiteral("fill"));
    EXPECT_EQ(virtualCameraCalls[4].arguments().toMap().value(QStringLiteral("quality")), QStringLiteral("1080p30"));
    // The fallback picture is sent even when none is chosen, with a null path.
    EXPECT_TRUE(virtualCameraCalls[5].arguments().toMap().value(QStringLiteral("path")).isNull());
    // The 270 goes out once, although both an orientation and a rotation were stored.
    EXPECT_EQ(rotationsSent(), QList<QVariant> { 270 });
    EXPECT_EQ(mirrorsSent(), QList<QVariant> { true });
    EXPECT_EQ(log, QStringList { QStringLiteral("usb.setVideoGravity(fill)") });
    EXPECT_EQ(c.display().cropMode(), CropMode::fill);
}

// Without the marker in the store, start-up removes the rotation and orientationMode keys, both
// the general ones and those under a "device." prefix. Everything else stays.
TEST_F(SessionControllerTest, TheFirstStartDropsStoredManualRotationsOnce)
{
    store(QStringLiteral("rotation"), 90);
    store(QStringLiteral("orientationMode"), QStringLiteral("landscape"));
    store(QStringLiteral("device.R58M.rotation"), 180);
    store(QStringLiteral("device.R58M.orientationMode"), QStringLiteral("reversePortrait"));
    store(QStringLiteral("device.R58M.cropMode"), QStringLiteral("free"));
    store(QStringLiteral("device.R58M.cropPositionX"), 0.5);
    // This key only begins with "rotation". It must survive, so the removal has to match whole key
    // names and not prefixes.
    store(QStringLiteral("rotationSpeed"), 3);

    TestController &c = start();
    EXPECT_EQ(c.display().rotation(), 0);
    EXPECT_EQ(c.display().orientationMode(), QStringLiteral("auto"));
    // The keys must be gone, not overwritten with defaults. The key is printed on failure because
    // the four checks share one line.
    for (const char *key : { "rotation", "orientationMode", "device.R58M.rotation", "device.R58M.orientationMode" })
        EXPECT_FALSE(stored(QString::fromLatin1(key))) << key;
    EXPECT_EQ(storedText(QStringLiteral("device.R58M.cropMode")), QStringLiteral("free"));
    EXPECT_EQ(storedDouble(QStringLiteral("device.R58M.cropPositionX")), 0.5);
    EXPECT_TRUE(stored(QStringLiteral("rotationSpeed")));

    // Later starts keep whatever is chosen from now on.
    waitForTask(c.display().setOrientationMode(QStringLiteral("landscape")));
    // The second start finds the marker written by the first, so the orientation chosen in between
    // is kept. Landscape also brings its rotation with it, 90 degrees.
    const TestController &next = start();
    EXPECT_EQ(next.display().orientationMode(), QStringLiteral("landscape"));
    EXPECT_EQ(next.display().rotation(), 90);
}

// A text that is not recognised gives the default in memory only. The store keeps the original
// text, unlike the rotations, which are deleted.
TEST_F(SessionControllerTest, StoredTextsAreResolvedWithoutRewritingTheStore)
{
    // One stored text and the check that its resolved value must pass.
    struct Case {
        const char *key;
        const char *value;
        std::function<void(const TestController &)> check;
    };
    // Matching is exact about case: "receiver" is a role, while "Receiver" falls back to camera.
    // For the quality, "4K" is unknown and gives 1080p30, but "720p" without a rate is understood
    // as 720p30.
    const QList<Case> cases {
        { "defaultTransport", "bluetooth",
            [](const TestController &c) { EXPECT_EQ(c.settings().defaultTransport(), LinkTransport::wifi); } },
        { "defaultTransport", "usb",
            [](const TestController &c) { EXPECT_EQ(c.settings().defaultTransport(), LinkTransport::usb); } },
        { "preferredRole", "receiver",
            [](const TestController &c) { EXPECT_EQ(c.settings().preferredRole(), LinkRole::receiver); } },
        { "preferredRole", "Receiver",
            [](const TestController &c) { EXPECT_EQ(c.settings().preferredRole(), LinkRole::camera); } },
        { "quality", "4K",
            [](const TestController &c) { EXPECT_EQ(c.qualityChoice().quality(), QStringLiteral("1080p30")); } },
        { "quality", "720p",
            [](const TestController &c) { EXPECT_EQ(c.qualityChoice().quality(), QStringLiteral("720p30")); } },
        { "quality", "720p60",
            [](const TestController &c) { EXPECT_EQ(c.qualityChoice().quality(), QStringLiteral("720p60")); } },
    };
    // The cases share one store, so keys from earlier turns remain. That does no harm because each
    // check reads only the setting of its own key.
    for (const Case &testCase : cases) {
        // The expectations sit in lambdas, so the trace is what tells which case failed, for
        // example "quality=4K".
        SCOPED_TRACE(std::string(testCase.key) + "=" + testCase.value);
        store(QString::fromLatin1(testCase.key), QString::fromLatin1(testCase.value));
        testCase.check(start());
        // "720p" is still "720p" here, even though the controller works with 720p30.
        EXPECT_EQ(storedText(QString::fromLatin1(testCase.key)), QString::fromLatin1(testCase.value));
    }
}

// Each value is judged alone: one that cannot be read takes its own default and leaves its
// neighbours untouched.
TEST_F(SessionControllerTest, ValuesOfTheWrongTypeFallBackToTheirDefaults)
{
    const QString path = SettingsStore::defaultFilePath();
    // Opening a file for writing does not create its folder, so the folder is made first.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The marker is part of the text so that "ninety" is rejected as a number and not merely
    // removed by the one-time step.
    file.write("[General]\n"
               "sourceRotationAware2=true\n"
               "sendVideoEnabled=sometimes\n"
               "keepScreenOn=0\n"
               "rotation=ninety\n"
               "mirrorPreview=3\n"
               "fillScreen=yes\n"
               "cropPositionX=left\n"
               "cropPositionY=0.25\n"
               "freeCropWidth=nan\n"
               "quality=1080p60\n"
               "launchDirectly=true\n");
    // Closing flushes the buffered text. A controller started earlier could read an incomplete
    // file.
    file.close();

    const TestController &c = start();
    EXPECT_FALSE(c.settings().sendVideoEnabled());
    // 0 does not count as a boolean. Read as false, it would switch this setting off; instead the
    // default of true stands. The 3 for mirrorPreview is refused in the same way.
    EXPECT_TRUE(c.settings().keepScreenOn());
    EXPECT_EQ(c.display().rotation(), 0);
    EXPECT_FALSE(c.display().mirrorPreview());
    EXPECT_EQ(c.display().cropMode(), CropMode::fit);
    // The two coordinates are read separately: "left" becomes 0 while the valid 0.25 is kept.
    EXPECT_EQ(c.display().cropPosition(), QPointF(0, 0.25));
    // A width of nan is refused, so the crop rectangle keeps its full width of 1.
    EXPECT_EQ(c.display().freeCropRect(), QRectF(0, 0, 1, 1));
    // The readable values around them still count.
    EXPECT_EQ(c.qualityChoice().quality(), QStringLiteral("1080p60"));
    EXPECT_TRUE(c.settings().launchDirectly());
}

TEST_F(SessionControllerTest, AStoreThatCannotBeReadOrWrittenStillStarts)
{
    // A folder where the settings file should be.
    QDir().mkpath(SettingsStore::defaultFilePath() + QStringLiteral("/x"));
    TestController &c = start();
    EXPECT_EQ(c.status(), LinkStatuses::ready);
    EXPECT_EQ(c.qualityChoice().quality(), QStringLiteral("1080p30"));
    EXPECT_FALSE(c.settings().virtualCameraEnabled());
    // Operations report the failed write; memory keeps the change.
    EXPECT_THROW(waitForTask(c.settings().setSendVideoEnabled(true)), SettingsError);
    // The exception means the value was not saved, not that it was not applied: the new value
    // holds until the controller goes.
    EXPECT_TRUE(c.settings().sendVideoEnabled());
    EXPECT_EQ(notifications, 0);
}

TEST_F(SessionControllerTest, SettingsPersistAcrossControllers)
{
    TestController &first = start();
    waitForTask(first.settings().setSendVideoEnabled(true));
    waitForTask(first.settings().setReceiveVideoEnabled(false));
    waitForTask(first.settings().setDefaultTransport(LinkTransport::usb));
    waitForTask(first.settings().setPreferredRole(LinkRole::receiver));
    waitForTask(first.settings().setLaunchDirectly(true));
    waitForTask(first.toggleKeepScreenOn());
    waitForTask(first.display().setMirrorPreview(true));
    waitForTask(first.display().setCropMode(CropMode::free));
    // The rectangle is built from two corners, so it runs from 0.1 to 0.6 across and from 0.2 to
    // 0.9 down. Updating and saving are separate calls, and the save must come last to store this
    // value.
    first.display().updateFreeCropRect(QRectF(QPointF(0.1, 0.2), QPointF(0.6, 0.9)));
    waitForTask(first.display().saveFreeCropRect());
    first.display().updateCropPosition(QPointF(-0.5, 0.75));
    waitForTask(first.display().saveCropPosition());
    // Twelve calls give ten notifications, which fits one for each of the eight setters and one
    // for each crop edit, its update and save taken together.
    EXPECT_EQ(notifications, 10);
    first.dispose();

    const TestController &second = start();
    EXPECT_TRUE(second.settings().sendVideoEnabled());
    EXPECT_FALSE(second.settings().receiveVideoEnabled());
    EXPECT_EQ(second.settings().defaultTransport(), LinkTransport::usb);
    EXPECT_EQ(second.settings().preferredRole(), LinkRole::receiver);
    EXPECT_TRUE(second.settings().launchDirectly());
    EXPECT_FALSE(second.settings().keepScreenOn());
    EXPECT_TRUE(second.display().mirrorPreview());
    EXPECT_EQ(second.display().cropMode(), CropMode::free);
    // fillScreen was not set here. It follows from the crop mode and is true for a free crop too.
    EXPECT_TRUE(second.display().fillScreen());
    // QRectF keeps a width and height, so the right and bottom edges are sums that may differ in
    // the last bits. Exact comparison could fail on rounding.
    EXPECT_DOUBLE_EQ(second.display().freeCropRect().left(), 0.1);
    EXPECT_DOUBLE_EQ(second.display().freeCropRect().top(), 0.2);
    EXPECT_DOUBLE_EQ(second.display().freeCropRect().right(), 0.6);
    EXPECT_DOUBLE_EQ(second.display().freeCropRect().bottom(), 0.9);
    EXPECT_EQ(second.display().cropPosition(), QPointF(-0.5, 0.75));
    EXPECT_EQ(storedText(QStringLiteral("defaultTransport")), QStringLiteral("usb"));
    EXPECT_EQ(storedText(QStringLiteral("preferredRole")), QStringLiteral("receiver"));
}

TEST_F(SessionControllerTest, AStoredFallbackPictureIsKeptOnlyWhileItsFileExists)
{
    const QString picture = home.path(QStringLiteral("picture.png"));
    QFile file(picture);
    // An empty file is enough, since only its existence counts at start-up and not whether it
    // holds a picture.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    store(QStringLiteral("fallbackImagePath"), picture);
    EXPECT_EQ(start().settings().fallbackImagePath(), picture);

    QFile::remove(picture);
    EXPECT_EQ(start().settings().fallbackImagePath(), std::nullopt);
    // A path whose file is gone is also removed from the store, so a file that later appears there
    // is not picked up again.
    EXPECT_FALSE(stored(QStringLiteral("fallbackImagePath")));
}

TEST_F(SessionControllerTest, PickingAndClearingTheFallbackPicture)
{
    // The picker captures this by reference, so the test changes its answer between calls. Empty
    // stands for a cancelled dialog.
    QString picked;
    TestController &c = start([&](SessionServices &services) {
        services.fallbackImages->setFilePicker([&picked](QString, QStringList) -> QCoro::Task<std::optional<QString>> {
            co_return picked.isEmpty() ? std::nullopt : std::optional<QString>(picked);
        });
    });
    waitForTask(c.settings().pickFallbackImage());
    // Cancelling changes nothing, so nobody is notified.
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(c.settings().fallbackImagePath(), std::nullopt);

    picked = home.path(QStringLiteral("Cat.GIF"));
    QImage cat(4, 4, QImage::Format_RGB32);
    cat.fill(Qt::darkYellow);
    // The format is named because the suffix would otherwise decide it, and Qt cannot write GIF
    // files.
    ASSERT_TRUE(cat.save(picked, "PNG"));
    waitForTask(c.settings().pickFallbackImage());
    const QString storedCopy = home.path(QStringLiteral("fallback/fallback-image.gif"));
    // The setting points at the controller's own copy, not at the picked file. The copy has a
    // fixed name and takes the picked suffix in lower case: Cat.GIF becomes fallback-image.gif.
    EXPECT_EQ(c.settings().fallbackImagePath(), storedCopy);
    EXPECT_EQ(storedText(QStringLiteral("fallbackImagePath")), storedCopy);
    EXPECT_EQ(notifications, 1);

    waitForTask(c.settings().clearFallbackImage());
    EXPECT_EQ(c.settings().fallbackImagePath(), std::nullopt);
    EXPECT_FALSE(stored(QStringLiteral("fallbackImagePath")));
    // Clearing deletes the copy as well as the setting.
    EXPECT_FALSE(QFile::exists(storedCopy));
    EXPECT_EQ(notifications, 2);
}

TEST_F(SessionControllerTest, SwitchingTheVirtualCameraStoresWhatTheHostAllows)
{
    TestController &c = start();
    waitForTask(c.settings().setVirtualCameraEnabled(true));
    EXPECT_FALSE(c.settings().virtualCameraEnabled());
    EXPECT_EQ(storedBool(QStringLiteral("virtualCameraEnabled")), false);
    EXPECT_EQ(virtualCameraCalls.first().method(), QStringLiteral("enable"));
    waitForTask(c.settings().setVirtualCameraEnabled(false));
    EXPECT_EQ(virtualCameraCalls.last().method(), QStringLiteral("disable"));
    // Both calls notify, even the first, where the value ends as the false it was before.
    EXPECT_EQ(notifications, 2);
}

TEST_F(SessionControllerTest, StopWithNothingRunningTearsDownInOrderAndNotifiesOnce)
{
    TestController &c = start();
    // Closing the peer connection is made to fail, and stop() must still reach the ready state.
    webRtc->failClose = true;
    c.display().setCleanPreview(true);
    c.setSessionState(LinkStatuses::receiverScanTheCode,
        PairingInfo(QStringLiteral("192.168.1.20"), 8090, QStringLiteral("t"), LinkTransport::wifi));
    // The preparation above may leave records of its own, which would upset the exact comparisons
    // below.
    resetRecords();

    waitForTask(c.stop());
    EXPECT_EQ(log,
        (QStringList { QStringLiteral("keepAwake.release"), QStringLiteral("usb.stop"),
            QStringLiteral("signaling.close"), QStringLiteral("webRtc.close") }));
    EXPECT_EQ(c.status(), LinkStatuses::ready);
    EXPECT_EQ(c.pairing(), std::nullopt);
    EXPECT_FALSE(c.display().cleanPreview());
    // Status, pairing and clean preview all change, yet listeners hear of it once.
    EXPECT_EQ(notifications, 1);
}

TEST_F(SessionControllerTest, NothingIsNotifiedAfterDispose)
{
    TestController &c = start();
    webRtc->failClose = true;
    // The gate holds the virtual camera's answer back, so the operation below is still waiting
    // when the controller is disposed.
    virtualCamera->gate = std::make_shared<Completer>();
    auto pending = c.settings().setVirtualCameraEnabled(false);
    c.dispose();
    // The teardown steps are already recorded when dispose() returns, with no task to wait for.
    EXPECT_EQ(log,
        (QStringList { QStringLiteral("keepAwake.release"), QStringLiteral("usb.stop"),
            QStringLiteral("signaling.close"), QStringLiteral("webRtc.close") }));
    EXPECT_FALSE(c.localRenderer()->isInitialized());
    EXPECT_FALSE(c.remoteRenderer()->isInitialized());

    // A listener that comes later would hear any notification that slipped out.
    int late = 0;
    QObject::connect(&c, &SessionController::changed, [&late] { ++late; });
    // The gate must open before the wait, or the pending task would never finish.
    virtualCamera->gate->complete();
    waitForTask(std::move(pending));
    // Disposal silences the operation but does not cancel it: its result is still stored.
    EXPECT_EQ(storedBool(QStringLiteral("virtualCameraEnabled")), false);
    c.display().setCleanPreview(true);
    EXPECT_TRUE(c.display().cleanPreview());
    EXPECT_EQ(late, 0);
    EXPECT_EQ(notifications, 0);
}

TEST_F(SessionControllerTest, DestroyingTheControllerWhileAnOperationWaitsIsSafe)
{
    TestController &c = start();
    virtualCamera->gate = std::make_shared<Completer>();
    auto pending = c.settings().setVirtualCameraEnabled(true);
    // A separate reference to the gate is taken because the virtual camera may go with the
    // controller, and the gate is still needed afterwards.
    std::shared_ptr<Completer> gate = virtualCamera->gate;
    // From here c refers to a destroyed object and must not be used. The waiting coroutine has to
    // resume without it.
    controller.reset();
    gate->complete();
    EXPECT_NO_THROW(waitForTask(std::move(pending)));
    EXPECT_EQ(notifications, 0);
}

TEST_F(SessionControllerTest, KeepScreenOnTouchesTheLockOnlyOnARunningCamera)
{
    TestController &c = start();
    // A receiver session saves the setting but leaves the lock alone.
    c.setSessionState(LinkStatuses::receiverScanTheCode, std::nullopt);
    resetRecords();
    waitForTask(c.toggleKeepScreenOn());
    EXPECT_FALSE(c.settings().keepScreenOn());
    EXPECT_EQ(storedBool(QStringLiteral("keepScreenOn")), false);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(notifications, 1);

    // Having the camera role is not enough: without permission the camera is not running, so the
    // lock stays untouched.
    c.setSessionState(LinkStatuses::cameraPermissionDenied, std::nullopt);
    waitForTask(c.toggleKeepScreenOn());
    EXPECT_TRUE(log.isEmpty());

    // The setting went from on to off to on in the two toggles above. The next one turns it off
    // and releases the lock, and the last turns it on and takes the lock again.
    c.setSessionState(LinkStatuses::cameraLive, std::nullopt);
    waitForTask(c.toggleKeepScreenOn());
    EXPECT_EQ(log, QStringList { QStringLiteral("keepAwake.release") });
    waitForTask(c.toggleKeepScreenOn());
    EXPECT_EQ(log, (QStringList { QStringLiteral("keepAwake.release"), QStringLiteral("keepAwake.enable") }));
    EXPECT_TRUE(c.settings().keepScreenOn());
}

// A renderer whose initialisation always fails.
class FailingRenderer : public VideoRenderer {
public:
    QCoro::Task<> initialize() override
    {
        throw StateError(QStringLiteral("No video output."));
        // Never reached, but it makes the function a coroutine. The exception is then kept in the
        // task and thrown where it is awaited, not at the call.
        co_return;
    }
};

TEST_F(SessionControllerTest, ARendererThatCannotStartDoesNotStopTheStartUp)
{
    // Receiver is not the default role, so finding it afterwards shows that the settings were
    // loaded despite the failure.
    store(QStringLiteral("preferredRole"), QStringLiteral("receiver"));
    const TestController &c
        = start([](SessionServices &services) { services.localRenderer = std::make_unique<FailingRenderer>(); });
    EXPECT_TRUE(c.isReady());
    EXPECT_EQ(c.settings().preferredRole(), LinkRole::receiver);
}

TEST_F(SessionControllerTest, ErrorsAreDescribedForTheUser)
{
    // The generic parameter keeps the concrete type of each error, which make_exception_ptr needs
    // to store it without slicing.
    const auto describe = [](auto error) { return describeError(std::make_exception_ptr(error)); };
    // With an empty message the code picks the text. Any message that came with the error takes
    // precedence, as the next check shows.
    EXPECT_EQ(describe(PlatformException(QStringLiteral("CAMERA"), QString())),
        QStringLiteral("The camera could not start."));
    EXPECT_EQ(
        describe(PlatformException(QStringLiteral("CAMERA"), QStringLiteral("In use."))), QStringLiteral("In use."));
    EXPECT_EQ(describe(StateError(QStringLiteral("No peer."))), QStringLiteral("No peer."));
    // Standard exceptions are described by their what() text.
    EXPECT_EQ(describe(std::runtime_error("boom")), QStringLiteral("boom"));
}

} // namespace
