// SPDX-License-Identifier: MIT
// The receiver side of a Wi-Fi session against signalling and WebRTC doubles.
#include "session_flow_fixture.h"

#include "application/picture_stall_watch.h"
#include "data/services/video_renderer.h"
#include "support/manual_clock.h"

#include <QCoreApplication>
#include <QVideoFrame>

#include <QRegularExpression>

namespace {

using ReceiverFlowTest = SessionFlowTest;

// Anchored at both ends, so a token with extra characters or "=" padding fails. The set holds
// letters, digits, "-" and "_", the URL-safe Base64 alphabet, which lets a token stand in the page
// link without escaping.
const QRegularExpression tokenShape(QStringLiteral("^[A-Za-z0-9_-]{24}$"));

// Takes one controller through four starts: two that overlap, a repeat on the same transport, and
// a change of transport. The token list serves as the counter of hosted servers: it must still
// hold one entry after the three Wi-Fi starts.
TEST_F(ReceiverFlowTest, AStartHostsOneServerWithAFreshTokenAndKeepsARunningReceiver)
{
    TestController &c = startFlows();
    // Recording begins before the first start, so the exact comparison below covers every status
    // the two calls produce between them.
    recordStatuses();
    // Two starts in quick succession share one start.
    QCoro::Task<> first = c.startReceiver(LinkTransport::wifi);
    // Called before the first task is waited for. Waiting in between would test something else,
    // the repeat on a receiver that already runs, which comes further down.
    QCoro::Task<> second = c.startReceiver(LinkTransport::wifi);
    waitForTask(std::move(first));
    waitForTask(std::move(second));
    // Each status appears once. A second start that ran on its own would add a further pair, or at
    // least repeat the opening status.
    EXPECT_EQ(statuses, (QList<LinkStatus> { LinkStatuses::receiverOpeningWifi, LinkStatuses::receiverScanTheCode }));
    EXPECT_EQ(
        log.filter(QStringLiteral("signaling.host")), QStringList { QStringLiteral("signaling.host(192.168.1.20)") });
    EXPECT_TRUE(log.contains(QStringLiteral("keepAwake.enable")));
    ASSERT_EQ(signaling->tokens.size(), 1);
    EXPECT_TRUE(tokenShape.match(signaling->tokens.first()).hasMatch()) << signaling->tokens.first().toStdString();
    ASSERT_TRUE(c.pairing());
    EXPECT_EQ(c.pairing()->quality(), c.qualityChoice().quality());
    EXPECT_EQ(c.selectedNetworkDevice()->name(), QStringLiteral("wlan0"));
    // A start also remembers its transport. The USB start at the end changes the same setting
    // again, even though no phone is there to use it.
    EXPECT_EQ(storedText(QStringLiteral("defaultTransport")), QStringLiteral("wifi"));
    // The phone browser's address: the same host and token, the page's port.
    ASSERT_TRUE(c.cameraPageLink());
    // The link holds two ports. 8091 is where the browser fetches the page; 8090 comes after the
    // "#" as data for the page, and is the port of the pairing. A browser does not send the part
    // after "#" with its request, so the token is not in that request.
    EXPECT_EQ(c.cameraPageLink()->uriText(),
        QStringLiteral("https://192.168.1.20:8091/#token=%1&quality=%2&port=8090")
            .arg(signaling->tokens.first(), c.qualityChoice().quality()));
    EXPECT_EQ(c.cameraPageLink()->sha256Fingerprint(), QStringLiteral("AB:CD"));

    // A receiver that is already waiting stays, with its link.
    const PairingInfo hosted = *c.pairing();
    waitForTask(c.startReceiver(LinkTransport::wifi));
    // Compared with a copy taken before the call, so a pairing rebuilt with a new token would
    // show. The token count below adds that no server was hosted in passing.
    EXPECT_EQ(c.pairing(), hosted);
    EXPECT_EQ(signaling->tokens.size(), 1);

    // Another transport starts over: the server goes, and with no phone
    // plugged in the USB receiver waits for one.
    log.clear();
    waitForTask(c.startReceiver(LinkTransport::usb));
    EXPECT_TRUE(log.contains(QStringLiteral("signaling.close")));
    // Waiting for a phone is an ordinary status, not a failure: a USB start without a phone
    // succeeds as far as it can.
    EXPECT_EQ(c.status(), LinkStatuses::receiverUsbPlugInPhone);
    EXPECT_FALSE(c.cameraPageLink()) << "no page without the Wi-Fi server";
    EXPECT_EQ(c.settings().defaultTransport(), LinkTransport::usb);
}

// A new token needs a new server, and a start on a waiting receiver keeps the old one. That is why
// each round stops first; in the first round there is nothing to stop, and the call must do no
// harm.
TEST_F(ReceiverFlowTest, EveryStartMakesANewToken)
{
    TestController &c = startFlows();
    for (int i = 0; i < 3; ++i) {
        waitForTask(c.stop());
        waitForTask(c.startReceiver(LinkTransport::wifi));
    }
    ASSERT_EQ(signaling->tokens.size(), 3);
    // The set drops duplicates, so it has three entries only if all three tokens differ.
    EXPECT_EQ(QSet<QString>(signaling->tokens.begin(), signaling->tokens.end()).size(), 3);
    for (const QString &token : signaling->tokens)
        EXPECT_TRUE(tokenShape.match(token).hasMatch());
}

// Two conditions that end a start before a server is hosted. Receiving switched off gives a status
// of its own, while a missing network is a failure with an error text. The empty token list shows
// in both cases that hosting was never reached.
TEST_F(ReceiverFlowTest, DisabledReceivingOrNoNetworkLeaveNoServer)
{
    store(QStringLiteral("receiveVideoEnabled"), false);
    TestController &c = startFlows();
    waitForTask(c.startReceiver(LinkTransport::wifi));
    EXPECT_EQ(c.status(), LinkStatuses::receiverDisabled);
    EXPECT_TRUE(signaling->tokens.isEmpty());

    // Needed before the second half: with receiving still off, the start would end at the disabled
    // status again and never get as far as looking for a network.
    waitForTask(c.settings().setReceiveVideoEnabled(true));
    signaling->devices.clear();
    waitForTask(c.startReceiver(LinkTransport::wifi));
    EXPECT_EQ(c.status(),
        LinkStatus(LinkRole::receiver, LinkPhase::failed, LinkMessages::receiverStartFailed,
            QStringLiteral("No usable local network connection was found.")));
    EXPECT_TRUE(signaling->tokens.isEmpty());
    EXPECT_FALSE(c.pairing());
}

// A start saves its transport, so a settings file that cannot be written stops it. The empty token
// list fixes the order: the save comes before the server, and its failure leaves neither a server
// nor a pairing behind.
TEST_F(ReceiverFlowTest, ASettingsFileThatTakesNoWriteFailsTheStart)
{
    storeDamaged("[General]\n");
    TestController &c = startFlows();
    waitForTask(c.startReceiver(LinkTransport::wifi));
    EXPECT_EQ(c.status(),
        LinkStatus(LinkRole::receiver, LinkPhase::failed, LinkMessages::receiverStartFailed,
            QStringLiteral("The settings could not be saved: the settings file is damaged.")));
    EXPECT_TRUE(signaling->tokens.isEmpty());
    EXPECT_FALSE(c.pairing());
}

// Follows a single session from the admitted camera to its departure. The stages build on each
// other: the offer must be out before the answer counts, the answer releases the candidates, and
// only a connected peer makes the session live.
TEST_F(ReceiverFlowTest, AnAdmittedCameraIsOfferedAndEarlyCandidatesWaitForTheAnswer)
{
    TestController &c = startFlows();
    waitForTask(c.startReceiver(LinkTransport::wifi));
    // Started after the receiver is already waiting, so the list below holds just what the
    // admission causes.
    recordStatuses();
    signaling->admitCamera();
    // The offer is made asynchronously after the admission. Reading the sent messages straight
    // away could find none, so the test waits for the first one before it looks at the contents.
    waitForSignalUntil(
        controller.get(), &SessionController::changed, [&] { return !signaling->sent.empty(); }, 1000);
    EXPECT_EQ(statuses, QList<LinkStatus> { LinkStatuses::receiverPhoneFound });
    ASSERT_EQ(signaling->sentTypes(), QStringList { QStringLiteral("offer") });
    EXPECT_EQ(signaling->sent[0], (Json { { "type", "offer" }, { "sdp", "offer-sdp" } }));

    // Our own candidates go out as they are found.
    webRtc->reportCandidate(IceCandidate { QStringLiteral("candidate:a"), QStringLiteral("0"), 0 });
    // This candidate has neither a mid nor a line index. Both keys must still go out, with an
    // explicit null, as the second comparison below shows; leaving them out would change the
    // message.
    webRtc->reportCandidate(IceCandidate { QStringLiteral("candidate:b"), std::nullopt, std::nullopt });
    EXPECT_EQ(signaling->sent[1],
        (Json { { "type", "candidate" }, { "candidate", "candidate:a" }, { "mid", "0" }, { "lineIndex", 0 } }));
    EXPECT_EQ(signaling->sent[2],
        (Json {
            { "type", "candidate" }, { "candidate", "candidate:b" }, { "mid", nullptr }, { "lineIndex", nullptr } }));

    // 150 candidates before the answer: the newest 100 apply after it, in order.
    for (int i = 0; i < 150; ++i)
        signaling->deliver(candidate(i));
    // All 150 are still held back: a candidate cannot be applied until the peer has the other
    // side's description, which comes with the answer.
    EXPECT_TRUE(webRtc->candidates.isEmpty());
    signaling->deliver(Json { { "type", "answer" }, { "sdp", "answer-sdp" }, { "quality", "720p60" } });
    // The buffer keeps 100, so of the candidates 0 to 149 the oldest 50 (0 to 49) are dropped.
    // What is left begins at 50 and ends at 149; size, first and last together show that the
    // newest were kept.
    ASSERT_EQ(webRtc->candidates.size(), 100);
    EXPECT_EQ(webRtc->candidates.first(), QStringLiteral("candidate:50"));
    EXPECT_EQ(webRtc->candidates.last(), QStringLiteral("candidate:149"));
    // The quality in the answer is what the camera says it streams, and it names the stream here
    // without a separate quality message. Other tests leave the field out, and the answer is
    // accepted all the same.
    EXPECT_EQ(c.qualityChoice().streamQuality(), QStringLiteral("720p60"));
    // Later ones apply at once.
    signaling->deliver(candidate(150));
    EXPECT_EQ(webRtc->candidates.last(), QStringLiteral("candidate:150"));

    // The stream shows, and the peer's reports become statuses.
    auto stream = std::make_shared<MediaStream>(QStringLiteral("remote"));
    webRtc->reportRemoteStream(stream);
    EXPECT_EQ(c.remoteRenderer()->stream(), stream);
    webRtc->reportState(PeerConnectionState::connected);
    EXPECT_EQ(c.status(), LinkStatuses::receiverLive);
    // A lost connection shows as a failure but is not final. The next connected report makes the
    // session live again with no new start, whereas a refused certificate stays failed whatever
    // the peer reports afterwards.
    webRtc->reportState(PeerConnectionState::disconnected);
    EXPECT_EQ(c.status(),
        LinkStatus(LinkRole::receiver, LinkPhase::failed, LinkMessages::linkInterrupted,
            QStringLiteral("Local network connection lost")));
    webRtc->reportState(PeerConnectionState::connected);
    EXPECT_EQ(c.status(), LinkStatuses::receiverLive);

    // A second camera admitted while one is live takes nothing over.
    const std::size_t sentWhileLive = signaling->sent.size();
    signaling->admitCamera();
    // Runs whatever the second admission may have queued. Without it the unchanged message count
    // would prove little, because an offer could still be on its way.
    QCoreApplication::processEvents();
    EXPECT_EQ(c.state(), SessionState::live);
    EXPECT_EQ(signaling->sent.size(), sentWhileLive);

    // The camera leaves: ready to pair again, the picture is gone.
    signaling->endSocket();
    // The end of the socket is a departure, not a fault: the state is left and the status says the
    // phone disconnected. The camera side treats the same event as a failure.
    EXPECT_EQ(c.state(), SessionState::left);
    EXPECT_EQ(c.status(), LinkStatuses::receiverPhoneDisconnected);
    EXPECT_FALSE(c.remoteRenderer()->hasStream());
}

// The manual clock drives the stall watch, so silences pass at once and with exact lengths. The
// stall is a flag beside the status: the link stays live while the picture stands still, and only
// the flag and its notifications change.
TEST_F(ReceiverFlowTest, ALivePictureThatStopsArrivingIsStalledUntilFramesComeBackAndTheStatusStays)
{
    ManualClock clock;
    TestController &c = startFlows([&](SessionServices &services) { services.clock = &clock; });
    // Long enough to be a stall wherever between two ticks the last frame came.
    const auto silence = PictureStallWatch::kTick * (PictureStallWatch::kStallTicks + 1);
    waitForTask(c.startReceiver(LinkTransport::wifi));
    signaling->admitCamera();
    signaling->deliver(Json { { "type", "answer" }, { "sdp", "answer-sdp" } });
    auto stream = std::make_shared<MediaStream>(QStringLiteral("remote"));
    // Hands the stream one small frame and has it arrive before the helper returns, so a clock
    // step that follows is measured from a frame already counted.
    const auto frame = [&] {
        QVideoFrame video(QVideoFrameFormat(QSize(16, 16), QVideoFrameFormat::Format_YUV420P));
        stream->offerFrame(video);
        // Offering a frame leaves a queued call on the stream. This delivers the calls queued for
        // that one object right away; otherwise the frame could still be waiting when the clock
        // moves on and would be missed by the watch.
        QCoreApplication::sendPostedEvents(stream.get(), QEvent::MetaCall);
    };

    // Not live yet: a silence is no stall.
    webRtc->reportRemoteStream(stream);
    // Twice the length that counts as a stall later on, and still nothing, because the peer has
    // not reported that it is connected.
    clock.advance(2 * silence);
    EXPECT_FALSE(c.pictureStalled());

    webRtc->reportState(PeerConnectionState::connected);
    // Ten ticks go by in all, but no two frames are more than one tick apart, so the flag must
    // stay down.
    for (int i = 0; i < 10; ++i) {
        frame();
        clock.advance(PictureStallWatch::kTick);
    }
    EXPECT_FALSE(c.pictureStalled());
    const int before = notifications;
    clock.advance(silence);
    EXPECT_TRUE(c.pictureStalled());
    // Exactly one notification, although the silence runs one tick past the limit: ticks during a
    // stall that is already known announce nothing. The frame that ends the stall below adds the
    // second and last one.
    EXPECT_EQ(notifications, before + 1);
    EXPECT_EQ(c.status(), LinkStatuses::receiverLive);

    frame();
    EXPECT_FALSE(c.pictureStalled());
    EXPECT_EQ(notifications, before + 2);

    // A link that fails ends the watch: its status says enough.
    clock.advance(silence);
    EXPECT_TRUE(c.pictureStalled());
    webRtc->reportState(PeerConnectionState::disconnected);
    // The failure takes the flag down although no frame came. The longer silence after it shows
    // that the watch has really ended, since a running one would raise the flag again.
    EXPECT_FALSE(c.pictureStalled());
    clock.advance(2 * silence);
    EXPECT_FALSE(c.pictureStalled());
}

// Holds an offer back with a gate so that it fails at a chosen moment. Failing after a stop, it
// must not touch the idle status; failing without one, it must end the session.
TEST_F(ReceiverFlowTest, ANegotiationThatFailsAfterAStopLeavesTheStopAlone)
{
    TestController &c = startFlows();
    waitForTask(c.startReceiver(LinkTransport::wifi));
    // Set before the camera is admitted, because the admission is what starts the offer. A gate
    // set later would miss it.
    webRtc->offerGate = std::make_shared<Completer>();
    signaling->admitCamera();
    EXPECT_EQ(c.status(), LinkStatuses::receiverPhoneFound);
    waitForTask(c.stop());
    webRtc->offerGate->complete();
    // Lets the late failure reach the controller. Checking the status without this would pass even
    // if the failure overwrote it a moment later.
    QCoreApplication::processEvents();
    EXPECT_EQ(c.status(), LinkStatuses::ready)
        << c.status().message().toStdString() << " / " << c.status().error().value_or(QString()).toStdString();

    // Without the stop the same failure is the session's.
    waitForTask(c.startReceiver(LinkTransport::wifi));
    // A new gate, since the first is already completed and would hold nothing back. This half is
    // the control: it shows that the held offer really fails, so the quiet result above comes from
    // the stop.
    webRtc->offerGate = std::make_shared<Completer>();
    signaling->admitCamera();
    webRtc->offerGate->complete();
    QCoreApplication::processEvents();
    EXPECT_EQ(c.status().message(), LinkMessages::sessionStartFailed);
}

struct BadMessage {
    const char *name;
    Json message;
    // Counts for the starting pass only. A live session must stay live with every message in the
    // table, whatever this says.
    bool fails;
};

// Before the link is up a message of the wrong shape, or one the engine
// refuses, ends the start with a clear status; once live, the engine keeps
// its last good state and video flows, so the status stays live.
TEST_F(ReceiverFlowTest, MessagesOfTheWrongShapeFailAStartButLeaveALiveSessionLive)
{
    // Six messages end a start and four are passed over. The limits are narrow: a numeric mid
    // fails while a numeric candidate is ignored, and "Answer" with a capital is an unknown type,
    // so its numeric sdp is never judged.
    const std::vector<BadMessage> cases {
        { "answer with a numeric sdp", { { "type", "answer" }, { "sdp", 5 } }, true },
        { "offer without sdp", { { "type", "offer" } }, true },
        { "candidate with a numeric mid", { { "type", "candidate" }, { "candidate", "c" }, { "mid", 1 } }, true },
        { "candidate with a text line index", { { "type", "candidate" }, { "candidate", "c" }, { "lineIndex", "0" } },
            true },
        { "candidate the engine refuses", { { "type", "candidate" }, { "candidate", "refused" } }, true },
        { "offer the engine refuses", { { "type", "offer" }, { "sdp", "refused-offer" } }, true },
        { "second answer", { { "type", "answer" }, { "sdp", "answer-2" } }, false },
        { "candidate with a numeric candidate", { { "type", "candidate" }, { "candidate", 7 } }, false },
        { "unknown type", { { "type", "Answer" }, { "sdp", 5 } }, false },
        { "no type", { { "sdp", "x" } }, false },
    };
    TestController &c = startFlows();
    for (const bool live : { false, true }) {
        for (const BadMessage &bad : cases) {
            SCOPED_TRACE(std::string(bad.name) + (live ? ", live" : ", starting"));
            // Every case needs a session of its own. Without the stop, a start would keep a
            // receiver that still runs from the case before, along with the answer it had already
            // taken.
            waitForTask(c.stop());
            waitForTask(c.startReceiver(LinkTransport::wifi));
            // Put back before the good answer below is delivered. The case with the refused offer
            // leaves this set, and the next case would then fail on its own valid answer.
            webRtc->refuseDescriptions = false;
            webRtc->refusedCandidates = { QStringLiteral("refused") };
            signaling->admitCamera();
            waitForSignalUntil(
                controller.get(), &SessionController::changed,
                [&] { return c.status() == LinkStatuses::receiverPhoneFound; }, 1000);
            // Candidates are checked when they are applied, so the answer comes first.
            signaling->deliver(Json { { "type", "answer" }, { "sdp", "answer-sdp" } });
            if (live)
                webRtc->reportState(PeerConnectionState::connected);
            // Switched on only now, after the good answer has been taken, and only for the one
            // case with this sdp. A message without an sdp yields a null here, which does not
            // equal the text.
            webRtc->refuseDescriptions = bad.message.value("sdp", Json()) == "refused-offer";
            signaling->deliver(bad.message);
            QCoreApplication::processEvents();
            if (live)
                EXPECT_EQ(c.status(), LinkStatuses::receiverLive);
            else if (bad.fails)
                EXPECT_EQ(c.status().message(), LinkMessages::sessionStartFailed);
            else
                EXPECT_EQ(c.status(), LinkStatuses::receiverPhoneFound);
        }
    }
}

// The rule behind every step is that the receiver restarts when its address changes and otherwise
// keeps its link. A restart shows in the new token, a kept receiver in an unchanged pairing.
TEST_F(ReceiverFlowTest, ChoosingAnotherInterfaceRestartsWithANewLink)
{
    TestController &c = startFlows();
    waitForTask(c.startReceiver(LinkTransport::wifi));
    const PairingInfo first = *c.pairing();

    // The selected interface again changes nothing.
    waitForTask(
        c.selectNetworkDevice(NetworkDevice::create(QStringLiteral("wlan0"), QStringLiteral("192.168.1.20"), true)));
    // The device passed in was built anew with the same values, so it is recognised by what it
    // holds and not by being the same object.
    EXPECT_EQ(c.pairing(), first);

    // The second entry is eth0 on 10.0.0.5. Picking it by hand both moves the server and saves the
    // name as the preferred interface.
    waitForTask(c.selectNetworkDevice(c.networkDevices()[1]));
    EXPECT_EQ(c.status(), LinkStatuses::receiverScanTheCode);
    ASSERT_TRUE(c.pairing());
    EXPECT_EQ(c.pairing()->host(), QStringLiteral("10.0.0.5"));
    EXPECT_NE(c.pairing()->token(), first.token());
    EXPECT_EQ(c.settings().preferredNetworkInterface(), QStringLiteral("eth0"));
    EXPECT_EQ(storedText(QStringLiteral("preferredNetworkInterface")), QStringLiteral("eth0"));

    // A refresh that finds the same address keeps the receiver.
    const PairingInfo second = *c.pairing();
    waitForTask(c.refreshNetworkDevices());
    EXPECT_EQ(c.pairing(), second);

    // One that finds the interface on another address restarts it there.
    signaling->devices = { NetworkDevice::create(QStringLiteral("wlan0"), QStringLiteral("192.168.1.20"), true),
        NetworkDevice::create(QStringLiteral("eth0"), QStringLiteral("10.0.0.9"), false) };
    waitForTask(c.refreshNetworkDevices());
    EXPECT_EQ(c.pairing()->host(), QStringLiteral("10.0.0.9"));
    EXPECT_NE(c.pairing()->token(), second.token());

    // A preferred interface that is gone: the first entry, the preference kept.
    signaling->devices = { NetworkDevice::create(QStringLiteral("wlan1"), QStringLiteral("192.168.2.4"), true) };
    waitForTask(c.refreshNetworkDevices());
    EXPECT_EQ(c.selectedNetworkDevice()->name(), QStringLiteral("wlan1"));
    // The selected and the preferred interface are separate things. Falling back to wlan1 changes
    // the first only; the saved name changes when somebody chooses a device.
    EXPECT_EQ(c.settings().preferredNetworkInterface(), QStringLiteral("eth0"));
}

// Keeps apart what is asked for and what is streamed: the request sets both at first, and the
// camera's own report then has the last word on the stream.
TEST_F(ReceiverFlowTest, AQualityRequestGoesToTheCameraAndNamesTheStream)
{
    TestController &c = startFlows();
    EXPECT_EQ(c.qualityChoice().streamLabel(), QStringLiteral("1080p 30 FPS"));
    // Idle: nothing to ask.
    waitForTask(c.requestQuality(QStringLiteral("720p60")));
    EXPECT_EQ(c.qualityChoice().quality(), QStringLiteral("1080p30"));

    waitForTask(c.startReceiver(LinkTransport::wifi));
    // The old short id is resolved before it is used anywhere: "720p" becomes "720p30" in the
    // choice, in the saved setting and in the message to the camera.
    waitForTask(c.requestQuality(QStringLiteral("720p")));
    EXPECT_EQ(c.qualityChoice().quality(), QStringLiteral("720p30"));
    EXPECT_EQ(c.qualityChoice().streamQuality(), QStringLiteral("720p30"));
    EXPECT_EQ(storedText(QStringLiteral("quality")), QStringLiteral("720p30"));
    // No camera was admitted in this test, so no offer went out and the request is the only
    // message there is.
    ASSERT_EQ(signaling->sent.size(), 1u);
    EXPECT_EQ(signaling->sent[0], (Json { { "type", "request_quality" }, { "quality", "720p30" } }));

    signaling->deliver(Json { { "type", "quality" }, { "quality", "720p60" } });
    // The camera reports 720p60 although 720p30 was asked for, and the label follows the report.
    EXPECT_EQ(c.qualityChoice().streamLabel(), QStringLiteral("720p 60 FPS"));
}

TEST_F(ReceiverFlowTest, TheCamerasControlsAreListedAskedForWithinTheirRulesAndAnswered)
{
    TestController &c = startFlows();
    CameraControlRequest zoom = CameraControlRequest::named(QStringLiteral("zoom"));
    // One request serves three checks. With 9 it is turned down while no camera is live, turned
    // down again before any control is listed, and finally fitted to the range.
    zoom.number = 9;
    // The call returns the reason for a refusal as text; an empty string means the request went
    // out.
    EXPECT_EQ(c.setCameraControl(zoom), QStringLiteral("No camera is live."));
    waitForTask(c.startReceiver(LinkTransport::wifi));
    signaling->admitCamera();
    QCoreApplication::processEvents();
    signaling->deliver(Json { { "type", "answer" }, { "sdp", "answer-sdp" } });
    webRtc->reportState(PeerConnectionState::connected);
    ASSERT_EQ(c.state(), SessionState::live);

    // Before the camera lists its controls it has none to ask for.
    EXPECT_EQ(c.setCameraControl(zoom), QStringLiteral("This camera has no zoom control."));
    signaling->deliver(Json { { "type", "camera_controls" },
        { "controls",
            Json::array({ Json { { "name", "zoom" }, { "min", 1 }, { "max", 4 }, { "step", 0.5 }, { "value", 1 } },
                Json { { "name", "torch" }, { "value", false } },
                Json { { "name", "iso" }, { "min", 100 }, { "max", 800 }, { "value", 100 } } }) } });
    ASSERT_EQ(c.cameraControls().size(), 2u) << "a control this end does not know is not listed";
    EXPECT_EQ(c.cameraControls()[0].name, QStringLiteral("zoom"));

    // Fitted before it goes: 9 is beyond the zoom's range.
    const std::size_t sentBefore = signaling->sent.size();
    // The zoom runs from 1 to 4, so 9 becomes 4, which also lies on the grid of 0.5 steps from 1.
    // The call reports success, because a value out of range is fitted and not refused.
    EXPECT_EQ(c.setCameraControl(zoom), QString());
    ASSERT_EQ(signaling->sent.size(), sentBefore + 1);
    EXPECT_EQ(signaling->sent.back(), (Json { { "type", "set_camera_control" }, { "name", "zoom" }, { "value", 4.0 } }));
    CameraControlRequest torchNumber = CameraControlRequest::named(QStringLiteral("torch"));
    torchNumber.number = 1;
    // A torch takes on or off and no number. Unlike a zoom that is too large, a value of the wrong
    // kind cannot be fitted, so the request is refused on this side.
    EXPECT_FALSE(c.setCameraControl(torchNumber).isEmpty());
    EXPECT_EQ(signaling->sent.size(), sentBefore + 1) << "a refused request is never sent";

    // The answers update the list and are there to report.
    signaling->deliver(Json { { "type", "camera_control" }, { "name", "zoom" }, { "value", 4 } });
    EXPECT_EQ(c.cameraControls()[0].value, 4);
    EXPECT_EQ(c.cameraControlAnswerCount(), 1u);
    signaling->deliver(
        Json { { "type", "camera_control" }, { "name", "torch" }, { "value", false }, { "refused", "No light." } });
    ASSERT_TRUE(c.lastCameraControlAnswer());
    EXPECT_EQ(c.lastCameraControlAnswer()->refused, QStringLiteral("No light."));
    // A refusal still carries the control's present value, and the list takes it over. Values are
    // kept as numbers, so the torch's false reads as 0.
    EXPECT_EQ(c.cameraControls()[1].value, 0);

    // The controls belong to the session.
    waitForTask(c.stop());
    EXPECT_TRUE(c.cameraControls().empty());
}

} // namespace
