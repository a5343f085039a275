// SPDX-License-Identifier: MIT
// Receiver and camera sessions over USB: the receiver against a bridge whose
// phones come and go, the camera against a native sender that answers like
// a phone's.
#include "session_flow_fixture.h"

#include <QTest>

namespace {

using UsbSessionTest = SessionFlowTest;

const PairingInfo usbLink(
    QStringLiteral("127.0.0.1"), 27383, QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAA"), LinkTransport::usb);

TEST_F(UsbSessionTest, AUsbReceiverTunnelsThePageToThePhoneAndOpensItThere)
{
    TestController &c = startFlows();
    const UsbDevicePtr first = UsbDevice::create(QStringLiteral("R58M"), QStringLiteral("Pixel 8"));
    const UsbDevicePtr second = UsbDevice::create(QStringLiteral("ZY22"), QStringLiteral("moto g"));
    usbBridge->phones = { first, second };

    // Outside a USB session a choice is only recorded.
    waitForTask(c.selectUsbDevice(second));
    EXPECT_EQ(c.selectedUsbDevice(), second);
    EXPECT_TRUE(log.isEmpty()) << log.join(QLatin1Char(' ')).toStdString();

    waitForTask(c.selectUsbDevice(nullptr));
    recordStatuses();
    waitForTask(c.startReceiver(LinkTransport::usb));
    EXPECT_EQ(statuses, (QList<LinkStatus> { LinkStatuses::receiverPreparingUsb, LinkStatuses::receiverUsbWaiting }));
    ASSERT_TRUE(c.pairing());
    EXPECT_EQ(c.pairing()->host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(c.pairing()->port(), 27383);
    EXPECT_EQ(c.pairing()->transport(), LinkTransport::usb);
    EXPECT_EQ(c.pairing()->token().size(), 24);
    EXPECT_EQ(c.selectedUsbDevice(), first);
    EXPECT_EQ(storedText(QStringLiteral("defaultTransport")), QStringLiteral("usb"));
    // The page and its signalling on the loopback, both tunnels before the
    // phone is asked to open it, the media kept to the second tunnel.
    const QStringList started { QStringLiteral("usb.listDevices"), QStringLiteral("usb.watchDevices(2)"),
        QStringLiteral("signaling.hostOnLoopback(27383)"), QStringLiteral("usb.openTunnels(R58M,27383,27384)"),
        QStringLiteral("keepAwake.enable"), QStringLiteral("usb.openInBrowser(R58M)") };
    EXPECT_EQ(log.mid(log.size() - started.size()), started) << log.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(webRtc->tunnelPort, 27384);
    const QString token = c.pairing()->token();
    EXPECT_EQ(usbBridge->openedAddresses,
        QStringList {
            QStringLiteral("http://localhost:27383/#token=%1&quality=%2").arg(token, c.qualityChoice().quality()) });

    // Choosing another phone restarts with it and a new token; the old
    // tunnels go first.
    log.clear();
    waitForTask(c.selectUsbDevice(second));
    EXPECT_EQ(c.status(), LinkStatuses::receiverUsbWaiting);
    EXPECT_EQ(c.selectedUsbDevice(), second);
    EXPECT_LT(log.indexOf(QStringLiteral("usb.stop")), log.indexOf(QStringLiteral("signaling.close")));
    EXPECT_TRUE(log.contains(QStringLiteral("usb.openTunnels(ZY22,27383,27384)")));
    EXPECT_NE(c.pairing()->token(), token);

    // The camera is the phone's browser: a quality request reaches it over
    // the signalling that the tunnel carries.
    waitForTask(c.requestQuality(QStringLiteral("720p60")));
    EXPECT_EQ(signaling->sentTypes(), QStringList { QStringLiteral("request_quality") });
    EXPECT_EQ(storedText(QStringLiteral("quality")), QStringLiteral("720p60"));

    // Stopping removes the tunnels and lets the media use the network again.
    waitForTask(c.stop());
    EXPECT_TRUE(usbBridge->tunnels.isEmpty());
    EXPECT_FALSE(usbBridge->watching);
    EXPECT_EQ(webRtc->tunnelPort, std::nullopt);
}

TEST_F(UsbSessionTest, APhoneThatDoesNotOpenThePageLeavesItsAddressToType)
{
    TestController &c = startFlows();
    usbBridge->phones = { UsbDevice::create(QStringLiteral("R58M"), QStringLiteral("Pixel 8")) };
    usbBridge->browserFailure = QStringLiteral("The phone did not open the camera page: Error: Activity not started");
    waitForTask(c.startReceiver(LinkTransport::usb));
    EXPECT_EQ(c.status(),
        LinkStatus(LinkRole::receiver, LinkPhase::waiting, LinkMessages::usbPageNotOpened,
            QStringLiteral("The phone did not open the camera page: Error: Activity not started")));
    // The tunnels stand, so the address works when typed.
    EXPECT_EQ(usbBridge->tunnels, (QList<quint16> { 27383, 27384 }));
    ASSERT_TRUE(c.cameraPageLink());
    EXPECT_TRUE(c.cameraPageLink()->uriText().startsWith(QStringLiteral("http://localhost:27383/#token=")));

    // A tunnel that cannot be made fails the start with ADB's reason.
    usbBridge->tunnelFailure = QStringLiteral("The USB tunnel to the phone could not be made: device offline");
    waitForTask(c.retryUsbConnection());
    EXPECT_EQ(c.status(),
        LinkStatus(LinkRole::receiver, LinkPhase::failed, LinkMessages::receiverStartFailed,
            QStringLiteral("The USB tunnel to the phone could not be made: device offline")));
}

TEST_F(UsbSessionTest, WithoutAUsablePhoneTheReceiverWaitsAndGoesOnWhenOneIsPlugged)
{
    TestController &c = startFlows();
    const QString untrusted = QStringLiteral(
        "The Android device has not authorized this computer. Unlock the phone and accept the USB debugging prompt.");
    usbBridge->listingFailure = untrusted;
    waitForTask(c.startReceiver(LinkTransport::usb));
    EXPECT_EQ(c.status(), LinkStatus(LinkRole::receiver, LinkPhase::waiting, untrusted));
    EXPECT_TRUE(usbBridge->watching);
    EXPECT_TRUE(log.filter(QStringLiteral("hostOnLoopback")).isEmpty());

    // The user accepts the prompt: the session goes on by itself.
    usbBridge->plug({ UsbDevice::create(QStringLiteral("R58M"), QStringLiteral("Pixel 8")) });
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.status() == LinkStatuses::receiverUsbWaiting; }, 2000))
        << c.status().message().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("usb.openTunnels(R58M,27383,27384)")));
}

TEST_F(UsbSessionTest, APulledCableEndsTheLinkAndTheReturnOfALivePhoneStartsItAgain)
{
    TestController &c = startFlows();
    const UsbDevicePtr phone = UsbDevice::create(QStringLiteral("R58M"), QStringLiteral("Pixel 8"));
    usbBridge->phones = { phone };
    waitForTask(c.startReceiver(LinkTransport::usb));
    signaling->admitCamera();
    QCoreApplication::processEvents();
    webRtc->reportState(PeerConnectionState::connected);
    EXPECT_EQ(c.status(), LinkStatuses::receiverLiveUsb);
    const QString firstToken = c.pairing()->token();

    // The tunnel breaks with the cable: the socket ends, then the peer; the
    // phone list says which it was.
    usbBridge->phones.clear();
    signaling->endSocket();
    webRtc->reportState(PeerConnectionState::failed);
    const LinkStatus gone(
        LinkRole::receiver, LinkPhase::waiting, LinkMessages::usbCameraDisconnected, LinkMessages::usbPlugBackToGoOn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.status() == gone; }, 2000)) << c.status().message().toStdString();
    EXPECT_FALSE(c.remoteRenderer()->hasStream());
    EXPECT_TRUE(log.contains(QStringLiteral("webRtc.close")));

    // Plugged back in, it was live: a new session starts by itself.
    log.clear();
    usbBridge->plug({ phone });
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.status() == LinkStatuses::receiverUsbWaiting; }, 2000))
        << c.status().message().toStdString();
    EXPECT_NE(c.pairing()->token(), firstToken);
    EXPECT_EQ(usbBridge->openedAddresses.size(), 2);

    // A closed page with the phone still plugged in is a camera that left.
    signaling->admitCamera();
    QCoreApplication::processEvents();
    signaling->endSocket();
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.status() == LinkStatuses::receiverPhoneDisconnected; }, 2000))
        << c.status().message().toStdString();

    // A phone that was never live waits for the user when it comes back.
    waitForTask(c.retryUsbConnection());
    usbBridge->plug({});
    EXPECT_EQ(c.status(),
        LinkStatus(LinkRole::receiver, LinkPhase::waiting, LinkMessages::usbCameraDisconnected,
            LinkMessages::usbPlugBackThenReconnect));
    usbBridge->plug({ phone });
    EXPECT_EQ(c.status(),
        LinkStatus(LinkRole::receiver, LinkPhase::waiting, LinkMessages::usbPhoneBack, LinkMessages::usbPhoneBack));
    waitForTask(c.retryUsbConnection());
    EXPECT_EQ(c.status(), LinkStatuses::receiverUsbWaiting);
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
        (QList<LinkStatus> {
            LinkStatuses::cameraStarting, LinkStatuses::cameraOpeningUsb, LinkStatuses::cameraLiveUsb }));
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
