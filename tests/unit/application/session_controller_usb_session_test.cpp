// SPDX-License-Identifier: MIT
// Receiver and camera sessions over USB, against a bridge whose native halves
// are either missing (as on this platform) or answer like a phone.
#include "session_flow_fixture.h"

namespace {

using UsbSessionTest = SessionFlowTest;

const PairingInfo usbLink(
    QStringLiteral("127.0.0.1"), 27383, QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAA"), LinkTransport::usb);

TEST_F(UsbSessionTest, AUsbReceiverListsPhonesThenFailsWithoutANativeReceiver)
{
    TestController &c = startFlows();
    usbBridge->phones = { UsbDevice::create(QStringLiteral("R58M"), QStringLiteral("Pixel 8")) };
    recordStatuses();
    waitForTask(c.startReceiver(LinkTransport::usb));
    EXPECT_EQ(statuses,
        (QList<LinkStatus> { LinkStatuses::ready, LinkStatuses::receiverPreparingUsb, LinkStatuses::receiverUsbWaiting,
            LinkStatus(LinkRole::receiver, LinkPhase::failed, LinkMessages::receiverStartFailed,
                QStringLiteral("USB receiving is unavailable on this platform.")) }));
    ASSERT_EQ(c.usbDevices().size(), 1);
    EXPECT_EQ(c.usbDevices().first()->model(), QStringLiteral("Pixel 8"));
    EXPECT_EQ(storedText(QStringLiteral("defaultTransport")), QStringLiteral("usb"));
    EXPECT_TRUE(log.filter(QStringLiteral("signaling.host")).isEmpty());

    // Retrying has no tunnel to reopen here.
    statuses.clear();
    log.clear();
    waitForTask(c.retryUsbConnection());
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_TRUE(log.isEmpty()) << log.join(QLatin1Char(' ')).toStdString();

    // A listing that fails ends the start with ADB's sentence.
    usbBridge->listingFailure = QStringLiteral("ADB was not found.");
    waitForTask(c.startReceiver(LinkTransport::usb));
    EXPECT_EQ(c.status(),
        LinkStatus(LinkRole::receiver, LinkPhase::failed, LinkMessages::receiverStartFailed,
            QStringLiteral("ADB was not found.")));
}

TEST_F(UsbSessionTest, AUsbReceiverWaitsOnTheTunnelAndFollowsTheChosenPhone)
{
    TestController &c = startFlows();
    const UsbDevicePtr first = UsbDevice::create(QStringLiteral("R58M"), QStringLiteral("Pixel 8"));
    const UsbDevicePtr second = UsbDevice::create(QStringLiteral("ZY22"), QStringLiteral("moto g"));
    usbBridge->phones = { first, second };
    usbBridge->nativeReceiver = true;

    // Outside a USB session a choice is only recorded.
    waitForTask(c.selectUsbDevice(second));
    EXPECT_EQ(c.selectedUsbDevice(), second);
    EXPECT_TRUE(log.isEmpty()) << log.join(QLatin1Char(' ')).toStdString();

    waitForTask(c.selectUsbDevice(nullptr));
    waitForTask(c.startReceiver(LinkTransport::usb));
    EXPECT_EQ(c.status(), LinkStatuses::receiverUsbWaiting);
    ASSERT_TRUE(c.pairing());
    EXPECT_EQ(c.pairing()->host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(c.pairing()->port(), 27383);
    EXPECT_EQ(c.pairing()->transport(), LinkTransport::usb);
    EXPECT_EQ(c.pairing()->quality(), c.qualityChoice().quality());
    EXPECT_EQ(c.pairing()->token().size(), 24);
    EXPECT_EQ(c.selectedUsbDevice(), first);
    const QStringList started { QStringLiteral("usb.listDevices"), QStringLiteral("usb.startReceiver()"),
        QStringLiteral("keepAwake.enable") };
    EXPECT_EQ(log.mid(log.size() - 3), started) << log.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(log.filter(QStringLiteral("signaling.host")).isEmpty());

    // Choosing another phone restarts with it and a new token.
    const QString firstToken = c.pairing()->token();
    log.clear();
    waitForTask(c.selectUsbDevice(second));
    EXPECT_EQ(c.status(), LinkStatuses::receiverUsbWaiting);
    EXPECT_EQ(c.selectedUsbDevice(), second);
    EXPECT_TRUE(log.contains(QStringLiteral("usb.startReceiver(ZY22)")));
    EXPECT_NE(c.pairing()->token(), firstToken);

    // A quality request goes down the cable, not over signalling.
    waitForTask(c.requestQuality(QStringLiteral("720p60")));
    EXPECT_TRUE(log.contains(QStringLiteral("usb.requestLinkQuality(720p60)")));
    EXPECT_TRUE(signaling->sent.empty());
    EXPECT_EQ(storedText(QStringLiteral("quality")), QStringLiteral("720p60"));
}

TEST_F(UsbSessionTest, AUsbCameraRestartsItsSenderForEveryChange)
{
    store(QStringLiteral("sendVideoEnabled"), true);
    store(QStringLiteral("audioEnabled"), true);
    store(QStringLiteral("useFrontCamera"), true);
    store(QStringLiteral("quality"), QStringLiteral("1080p60"));
    TestController &c = startFlows();
    usbBridge->nativeSender = true;
    usbBridge->refusedProfiles = { QStringLiteral("1080p60") };
    recordStatuses();

    waitForTask(c.startSender(usbLink));
    EXPECT_EQ(statuses,
        (QList<LinkStatus> { LinkStatuses::ready, LinkStatuses::cameraStarting, LinkStatuses::cameraOpeningUsb,
            LinkStatuses::cameraLiveUsb }));
    EXPECT_EQ(c.qualityChoice().quality(), QStringLiteral("1080p30"));
    EXPECT_EQ(log.filter(QStringLiteral("usb.startSender")),
        (QStringList { QStringLiteral("usb.startSender(1080p60,auto,front,audio)"),
            QStringLiteral("usb.startSender(1080p30,auto,front,audio)") }));
    EXPECT_TRUE(log.filter(QStringLiteral("webrtc.")).isEmpty()) << log.join(QLatin1Char(' ')).toStdString();

    // Each change restarts the phone's sender with the new settings.
    log.clear();
    waitForTask(c.setQuality(QStringLiteral("720p30")));
    waitForTask(c.switchCamera());
    waitForTask(c.setAudioEnabled(false));
    EXPECT_EQ(log.filter(QStringLiteral("usb.startSender")),
        (QStringList { QStringLiteral("usb.startSender(720p30,auto,front,audio)"),
            QStringLiteral("usb.startSender(720p30,auto,back,audio)"),
            QStringLiteral("usb.startSender(720p30,auto,back,mute)") }));

    // The phone's own quality request takes the same way.
    log.clear();
    report(QStringLiteral("requestQuality"), { { QStringLiteral("quality"), QStringLiteral("720p60") } });
    QCoreApplication::processEvents();
    EXPECT_EQ(c.qualityChoice().quality(), QStringLiteral("720p60"));
    EXPECT_EQ(log.filter(QStringLiteral("usb.startSender")),
        QStringList { QStringLiteral("usb.startSender(720p60,auto,back,mute)") });

    // A retry reopens the camera; one that finds no profile is the sender
    // failing.
    statuses.clear();
    waitForTask(c.retrySender());
    EXPECT_EQ(statuses, (QList<LinkStatus> { LinkStatuses::cameraReopening, LinkStatuses::cameraLiveUsb }));
    usbBridge->refusedProfiles = { QStringLiteral("720p60"), QStringLiteral("720p30") };
    waitForTask(c.retrySender());
    EXPECT_EQ(c.status().phase(), LinkPhase::failed);
    EXPECT_EQ(c.status().error(), QStringLiteral("usb_stream_failed"));
    EXPECT_TRUE(c.status().message().startsWith(QStringLiteral("No supported USB camera profile was found: ")))
        << c.status().message().toStdString();
}

} // namespace
