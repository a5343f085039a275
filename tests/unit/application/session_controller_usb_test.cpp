// SPDX-License-Identifier: MIT
// Reports of the native USB half, arriving on the real usb_video channel, and
// the quality rules they drive.
#include "session_controller_fixture.h"

#include "data/services/video_renderer.h"
#include "domain/models/link_statuses.h"

namespace {

using UsbReportsTest = SessionControllerTest;

// The two pairings share a port and token but differ in host and transport. Tests set one beside a
// matching status so the same report can be tried against a USB session and a Wi-Fi one.
const PairingInfo usbPairing(QStringLiteral("127.0.0.1"), 8090, QStringLiteral("t"), LinkTransport::usb);
const PairingInfo wifiPairing(QStringLiteral("192.168.1.20"), 8090, QStringLiteral("t"), LinkTransport::wifi);

// Builds the arguments of a "connected" report with both keys present. Tests that need a missing
// key or a frame rate build their own map or insert into this one.
QVariantMap size(int width, int height)
{
    return { { QStringLiteral("width"), width }, { QStringLiteral("height"), height } };
}

TEST_F(UsbReportsTest, AConnectedPhoneGoesLiveAndKeepsTheLastUsableSize)
{
    TestController &c = start();
    // No receiver session: a stray report makes nothing live.
    report(QStringLiteral("connected"), size(640, 480));
    EXPECT_EQ(c.status(), LinkStatuses::ready);

    c.setSessionState(LinkStatuses::receiverUsbWaiting, usbPairing);
    report(QStringLiteral("connected"), size(1280, 720));
    EXPECT_EQ(c.display().sourceWidth(), 1280);
    EXPECT_EQ(c.display().sourceHeight(), 720);
    EXPECT_EQ(c.status(), LinkStatuses::receiverLiveUsb);

    // Three ways for a size to be unusable: a zero width, a missing height, and no arguments at
    // all. None of them stops the session going live, and 1280x720 from the earlier report stays
    // in place.
    for (const QVariantMap &unusable :
        { size(0, 1080), QVariantMap { { QStringLiteral("width"), 1920 } }, QVariantMap {} }) {
        // Going back to waiting before each report means the live status checked below must come
        // from that report and not from the previous pass.
        c.setSessionState(LinkStatuses::receiverUsbWaiting, usbPairing);
        report(QStringLiteral("connected"), unusable);
        EXPECT_EQ(c.display().sourceWidth(), 1280);
        EXPECT_EQ(c.display().sourceHeight(), 720);
        EXPECT_EQ(c.status(), LinkStatuses::receiverLiveUsb);
    }
}

TEST_F(UsbReportsTest, ADisconnectedPhoneMattersOnlyToAUsbReceiver)
{
    TestController &c = start();
    // Turned on once for both halves: the Wi-Fi session has to leave it on, and the USB disconnect
    // has to turn it off.
    c.display().setCleanPreview(true);
    c.setSessionState(LinkStatuses::receiverLive, wifiPairing);
    // Clears what the setup recorded, so the zero notifications expected below speak for the stray
    // report alone.
    resetRecords();
    report(QStringLiteral("disconnected"), { { QStringLiteral("message"), QStringLiteral("Cable out.") } });
    EXPECT_EQ(c.status(), LinkStatuses::receiverLive);
    EXPECT_TRUE(c.display().cleanPreview());
    EXPECT_EQ(notifications, 0);

    c.setSessionState(LinkStatuses::receiverLiveUsb, usbPairing);
    report(QStringLiteral("disconnected"), { { QStringLiteral("message"), QStringLiteral("Cable out.") } });
    // The report's message fills both text arguments of the waiting status.
    EXPECT_EQ(c.status(),
        LinkStatus(LinkRole::receiver, LinkPhase::waiting, QStringLiteral("Cable out."), QStringLiteral("Cable out.")));
    EXPECT_FALSE(c.display().cleanPreview());
    // The receiver stays ready for the phone to come back.
    EXPECT_EQ(c.pairing(), usbPairing);

    // A second disconnect, now without a message and with the receiver already waiting, falls back
    // to the default text.
    report(QStringLiteral("disconnected"));
    EXPECT_EQ(c.status().message(), QStringLiteral("USB camera disconnected."));
}

TEST_F(UsbReportsTest, AStoppedSenderFailsOnlyAUsbCamera)
{
    TestController &c = start();
    const QVariantMap stopped { { QStringLiteral("message"), QStringLiteral("Encoder stopped.") } };
    // Each entry meets one of the two conditions, USB transport or camera role, but not both.
    // Together with the USB camera case below, they show that both are required.
    const QList<std::pair<LinkStatus, PairingInfo>> unaffected {
        { LinkStatuses::receiverLiveUsb, usbPairing },
        { LinkStatuses::cameraLive, wifiPairing },
    };
    for (const auto &[status, pairing] : unaffected) {
        c.setSessionState(status, pairing);
        report(QStringLiteral("senderFailed"), stopped);
        EXPECT_EQ(c.status(), status);
    }
    c.setSessionState(LinkStatuses::cameraLiveUsb, usbPairing);
    report(QStringLiteral("senderFailed"), stopped);
    EXPECT_EQ(c.status(),
        LinkStatus(LinkRole::camera, LinkPhase::failed, QStringLiteral("Encoder stopped."),
            QStringLiteral("usb_stream_failed")));
}

TEST_F(UsbReportsTest, SourceRotationIsSentOnlyWhenItChanges)
{
    TestController &c = start();
    // All four values are the same angle: -270 + 360 and 450 - 360 both give 90. Only the first is
    // a change, hence one rotation sent and one notification.
    for (int reported : { 90, 90, -270, 450 })
        report(QStringLiteral("sourceRotation"), { { QStringLiteral("rotation"), reported } });
    EXPECT_EQ(c.display().sourceRotation(), 90);
    EXPECT_EQ(rotationsSent(), QList<QVariant> { 90 });
    EXPECT_EQ(notifications, 1);

    // Reverse portrait adds a half turn, so the mode change itself sends 90 + 180 = 270, the
    // middle entry of the list below. Waiting for the task completes that step before the next
    // report arrives.
    waitForTask(c.display().setOrientationMode(QStringLiteral("reversePortrait")));
    report(QStringLiteral("sourceRotation"), { { QStringLiteral("rotation"), -90 } });
    EXPECT_EQ(c.display().sourceRotation(), 270);
    // 270 + 180 is 90 again.
    EXPECT_EQ(rotationsSent(), (QList<QVariant> { 90, 270, 90 }));
}

TEST_F(UsbReportsTest, EachPairingLinkIsTakenOnceOnTheNotificationAfterIt)
{
    TestController &c = start();
    QList<PairingInfo> taken;
    // Takes the pairing inside the notification, as a consumer would. Because a take also clears
    // it, later notifications cannot append the same link twice.
    QObject::connect(&c, &SessionController::changed, [&] {
        if (std::optional<PairingInfo> pairing = c.takePendingPairing())
            taken.append(*pairing);
    });
    report(QStringLiteral("startUsbPairing"),
        { { QStringLiteral("uri"),
            QStringLiteral(
                "kestrova://connect?host=10.0.0.2&port=8090&token=aaaaaaaaaaaaaaaaaaaaaaaa&transport=usb") } });
    report(QStringLiteral("startUsbPairing"),
        { { QStringLiteral("uri"),
            QStringLiteral(
                "kestrova://connect?host=10.0.0.3&port=8090&token=bbbbbbbbbbbbbbbbbbbbbbbb&transport=usb") } });
    // A link with another scheme leaves nothing to take, so the count stays at two.
    report(QStringLiteral("startUsbPairing"), { { QStringLiteral("uri"), QStringLiteral("https://example.invalid") } });
    // An assertion that ends the test, since the indexing below would run past the end of a
    // shorter list.
    ASSERT_EQ(taken.size(), 2);
    EXPECT_EQ(taken[0].host(), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(taken[1].host(), QStringLiteral("10.0.0.3"));
    EXPECT_EQ(c.takePendingPairing(), std::nullopt);
}

TEST_F(UsbReportsTest, TheRemainingReportsReachStopAndOrientation)
{
    TestController &c = start();
    c.setSessionState(LinkStatuses::receiverLiveUsb, usbPairing);
    report(QStringLiteral("requestOrientation"), { { QStringLiteral("orientation"), QStringLiteral("landscape") } });
    EXPECT_EQ(c.display().orientationMode(), QStringLiteral("landscape"));
    // Unlike a disconnect, which leaves the receiver waiting with its pairing, a stop ends the
    // session and clears the pairing.
    report(QStringLiteral("stopRequested"));
    EXPECT_EQ(c.status(), LinkStatuses::ready);
    EXPECT_EQ(c.pairing(), std::nullopt);
}

TEST_F(UsbReportsTest, ACapabilityMaskNarrowsTheQualityChoice)
{
    struct Case {
        int mask;
        const char *quality;
        QStringList offered;
        const char *clamped;
    };
    const QStringList all { QStringLiteral("720p30"), QStringLiteral("720p60"), QStringLiteral("1080p30"),
        QStringLiteral("1080p60") };
    // Bits follow the order of `all`: 1, 2, 4 and 8, so mask 6 offers 720p60 and 1080p30. A
    // ruled-out choice drops to the best offered profile below it, as 1080p30 does to 720p60 under
    // mask 10. With nothing lower on offer it rises, as 720p30 does to 720p60 under mask 6. Masks
    // 0 and 16 name no known profile and restrict nothing.
    const QList<Case> cases {
        { 6, "1080p60", { QStringLiteral("720p60"), QStringLiteral("1080p30") }, "1080p30" },
        { 6, "720p30", { QStringLiteral("720p60"), QStringLiteral("1080p30") }, "720p60" },
        { 1, "1080p60", { QStringLiteral("720p30") }, "720p30" },
        { 10, "1080p30", { QStringLiteral("720p60"), QStringLiteral("1080p60") }, "720p60" },
        { 16, "1080p60", all, "1080p60" },
        { 0, "720p60", all, "720p60" },
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << testCase.mask << " from " << testCase.quality);
        // Stored before the start so that the new controller begins from this case's quality.
        store(QStringLiteral("quality"), QString::fromLatin1(testCase.quality));
        TestController &c = start();
        report(QStringLiteral("capabilities"), { { QStringLiteral("profileMask"), testCase.mask } });
        QStringList offered;
        for (const CameraQualityProfile *profile : c.qualityChoice().available())
            offered.append(profile->id);
        EXPECT_EQ(offered, testCase.offered);
        EXPECT_EQ(c.qualityChoice().quality(), QString::fromLatin1(testCase.clamped));
        // The mask is kept as reported, even when, like 16, it narrows nothing.
        EXPECT_EQ(c.qualityChoice().profileMask(), testCase.mask);
        EXPECT_EQ(notifications, 1);
        // What is stored changes only when the clamp changed something.
        EXPECT_EQ(storedText(QStringLiteral("quality")), QString::fromLatin1(testCase.clamped));

        // Repeating the same mask changes nothing, so the count stays at one.
        report(QStringLiteral("capabilities"), { { QStringLiteral("profileMask"), testCase.mask } });
        EXPECT_EQ(notifications, 1);
    }
}

TEST_F(UsbReportsTest, TheStreamQualityFollowsTheReportedSizeAndRate)
{
    TestController &c = start();
    struct Case {
        QVariantMap arguments;
        std::optional<QString> streamQuality;
    };
    QVariantMap sixty = size(1920, 1080);
    sixty.insert(QStringLiteral("frameRate"), 60);
    QVariantMap oddRate = size(1280, 720);
    oddRate.insert(QStringLiteral("frameRate"), 25);
    // The cases share one controller and their order matters. A missing rate counts as 30, so
    // plain 1920x1080 gives 1080p30. 1280x960 and 25 frames match no profile and keep the 1080p60
    // set before them. No session is opened, yet the stream quality still follows the reports.
    const QList<Case> cases {
        { size(1920, 1080), QStringLiteral("1080p30") },
        { sixty, QStringLiteral("1080p60") },
        { size(1280, 960), QStringLiteral("1080p60") },
        { oddRate, QStringLiteral("1080p60") },
        { size(1280, 720), QStringLiteral("720p30") },
    };
    for (const Case &testCase : cases) {
        report(QStringLiteral("connected"), testCase.arguments);
        EXPECT_EQ(c.qualityChoice().streamQuality(), testCase.streamQuality);
    }
    // A mask that rules the choice out moves the stream's quality along when
    // that is ruled out too.
    report(QStringLiteral("capabilities"), { { QStringLiteral("profileMask"), 8 } });
    // Mask 8 offers 1080p60 alone, so the 720p30 left by the last case is ruled out and the stream
    // quality ends at 1080p60 as well.
    EXPECT_EQ(c.qualityChoice().quality(), QStringLiteral("1080p60"));
    EXPECT_EQ(c.qualityChoice().streamQuality(), QStringLiteral("1080p60"));
}

// A renderer without video whose size the test sets by hand, standing in for the remote renderer.
class ResizingRenderer : public VideoRenderer {
public:
    int videoWidth() const override { return size.width(); }
    int videoHeight() const override { return size.height(); }
    void resizeTo(QSize next)
    {
        // Stored before the signal, because a directly connected slot reads the width and height
        // while the signal is being emitted.
        size = next;
        Q_EMIT resized();
    }
    // Hides the helper function of the same name within this class. Until the first resize it is
    // an invalid QSize, with -1 for both sides.
    QSize size;
};

TEST_F(UsbReportsTest, TheReceivedVideosSizeComesFromTheRemoteRenderer)
{
    // Only observes the renderer: ownership moves into the services, and the pointer is filled in
    // while `start` runs, before its first use below.
    ResizingRenderer *renderer = nullptr;
    TestController &c = start([&renderer](SessionServices &services) {
        auto resizing = std::make_unique<ResizingRenderer>();
        renderer = resizing.get();
        services.remoteRenderer = std::move(resizing);
    });
    renderer->resizeTo(QSize(1920, 1080));
    EXPECT_EQ(c.display().sourceWidth(), 1920);
    // A resize carries no frame rate, so the stream is taken as 30 frames, as with a report that
    // leaves the rate out.
    EXPECT_EQ(c.qualityChoice().streamQuality(), QStringLiteral("1080p30"));
    // A size that is not a picture keeps the old one but still notifies:
    // one notification per resize.
    renderer->resizeTo(QSize(0, 0));
    EXPECT_EQ(c.display().sourceWidth(), 1920);
    EXPECT_EQ(c.display().sourceHeight(), 1080);
    EXPECT_EQ(notifications, 2);
}

} // namespace
