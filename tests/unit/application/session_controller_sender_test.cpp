// SPDX-License-Identifier: MIT
// The camera side of a session against signalling, WebRTC and permission
// doubles, and the real USB bridge (which cannot send on this platform).
#include "session_flow_fixture.h"

#include "core/utils/completer.h"
#include "core/utils/run_detached.h"
#include "data/platform/gst/test_camera_controls.h"
#include "data/services/video_renderer.h"

namespace {

using SenderFlowTest = SessionFlowTest;

// The quality is the old short id on purpose: tests that start with this link expect it to resolve
// to 1080p30.
const PairingInfo wifiLink(QStringLiteral("192.168.1.20"), 8090, QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAA"),
    LinkTransport::wifi, QStringLiteral("1080p"));
const PairingInfo usbLink(
    QStringLiteral("127.0.0.1"), 27383, QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAA"), LinkTransport::usb);

// Follows a camera session from the start to the loss of the receiver. It is the mirror of the
// receiver's flow: here the offer comes in and the answer goes out, and candidates are held until
// the offer has been taken.
TEST_F(SenderFlowTest, AStartOpensTheCameraJoinsAndAnswersTheOffer)
{
    // Sending is off unless it is switched on, so a test that wants the camera to open stores this
    // before the controller is built.
    store(QStringLiteral("sendVideoEnabled"), true);
    TestController &c = startFlows();
    recordStatuses();
    waitForTask(c.startSender(wifiLink));
    EXPECT_EQ(statuses, (QList<LinkStatus> { LinkStatuses::cameraStarting, LinkStatuses::cameraConnecting }));
    // The legacy id of the link resolves and is kept.
    EXPECT_EQ(c.qualityChoice().quality(), QStringLiteral("1080p30"));
    EXPECT_EQ(storedText(QStringLiteral("quality")), QStringLiteral("1080p30"));
    // The screen stays on once, after the permissions, for the whole stream.
    const QStringList expected { QStringLiteral("permissions.camera"), QStringLiteral("permissions.microphone"),
        QStringLiteral("keepAwake.enable"), QStringLiteral("webRtc.openCamera(1080p30)"),
        QStringLiteral("webRtc.createPeer"), QStringLiteral("webRtc.addLocalTracks"),
        QStringLiteral("signaling.join(192.168.1.20)") };
    // Cuts away what the controller logged before the permissions and compares all the rest, so
    // both the order and the absence of extra steps are checked. The tracks are added before the
    // join, which means they are in place when the receiver's offer arrives.
    EXPECT_EQ(log.mid(log.indexOf(QStringLiteral("permissions.camera"))), expected);
    EXPECT_EQ(log.count(QStringLiteral("keepAwake.enable")), 1);
    EXPECT_TRUE(c.localRenderer()->hasStream());

    // Candidates that come before the offer apply right after the answer.
    signaling->deliver(candidate(1));
    signaling->deliver(candidate(2));
    // Without the receiver's description the peer cannot take candidates, so both wait. They are
    // applied in the order they came once the offer has been handled.
    EXPECT_TRUE(webRtc->candidates.isEmpty());
    signaling->deliver(Json { { "type", "offer" }, { "sdp", "offer-sdp" } });
    ASSERT_EQ(signaling->sent.size(), 1u);
    // The answer also names the quality the camera opened, which is how the receiver learns what
    // it is going to see.
    EXPECT_EQ(signaling->sent[0], (Json { { "type", "answer" }, { "sdp", "answer-sdp" }, { "quality", "1080p30" } }));
    EXPECT_EQ(webRtc->candidates, (QStringList { QStringLiteral("candidate:1"), QStringLiteral("candidate:2") }));

    webRtc->reportState(PeerConnectionState::connected);
    EXPECT_EQ(c.status(), LinkStatuses::cameraLive);

    // This camera offers no controls: a request is answered, and changes nothing.
    signaling->deliver(Json { { "type", "set_camera_control" }, { "name", "zoom" }, { "value", 2 } });
    // The reply to a control request is made asynchronously, so the queued work has to run before
    // the last message is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(signaling->sent.back(), (Json { { "type", "camera_control" }, { "name", "zoom" }, { "value", nullptr },
                                          { "refused", "This camera offers no controls." } }));
    EXPECT_EQ(c.status(), LinkStatuses::cameraLive);

    // The receiver's socket ends by itself.
    signaling->endSocket();
    // The same event that the receiver treats as a departure is a failure here: the camera did not
    // end the session and has nobody left to stream to.
    EXPECT_EQ(c.status(),
        LinkStatus(LinkRole::camera, LinkPhase::failed, LinkMessages::receiverDisconnected,
            QStringLiteral("Local network connection lost")));
}

// A pairing code admits a camera once. What decides about a retry is therefore not that the
// session failed but whether the camera had been let in before it did.
TEST_F(SenderFlowTest, ARetryJoinsAgainOnlyWhileTheCodeIsUnspent)
{
    store(QStringLiteral("sendVideoEnabled"), true);
    TestController &c = startFlows();
    // Never admitted: the code is still good, so a retry tries it again.
    signaling->joinFailure = QStringLiteral("The receiver at 192.168.1.20:8090 did not respond.");
    waitForTask(c.startSender(wifiLink));
    EXPECT_EQ(c.status().message(), LinkMessages::senderConnectFailed);
    // Lets the next join succeed. The log is emptied as well, so that the join found below can
    // only come from the retry.
    signaling->joinFailure.reset();
    log.clear();
    waitForTask(c.retrySender());
    EXPECT_TRUE(log.contains(QStringLiteral("signaling.join(192.168.1.20)")));
    EXPECT_EQ(c.status(), LinkStatuses::cameraConnecting);

    // Admitted once, then the receiver went: the code is spent, and the
    // camera asks for the new one instead of knocking with the old.
    signaling->endSocket();
    log.clear();
    // The last join went through before the socket ended, so this retry must stop on its own side.
    // The empty list of joins shows that the receiver is not contacted at all.
    waitForTask(c.retrySender());
    EXPECT_TRUE(log.filter(QStringLiteral("signaling.join")).isEmpty());
    // The error holds a fixed code here and not a sentence, unlike the other failures in these
    // tests, so it can be told apart by comparison.
    EXPECT_EQ(c.status(),
        LinkStatus(LinkRole::camera, LinkPhase::failed, LinkMessages::pairingSpent, LinkErrorCodes::pairingSpent));
}

// A start saves settings before it joins, so a file that cannot be written ends it early. The file
// itself must come out unchanged: a failed save may not replace what the user still has in it.
TEST_F(SenderFlowTest, ASettingsFileThatTakesNoWriteFailsTheStartAndStaysAsItWas)
{
    // Sending has to be on in the damaged text itself. Without that line the start would end at
    // the disabled status and never try to save.
    storeDamaged("[General]\nsendVideoEnabled=true\n");
    QFile file(SettingsStore::defaultFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    TestController &c = startFlows();
    waitForTask(c.startSender(wifiLink));
    EXPECT_EQ(c.status(),
        LinkStatus(LinkRole::camera, LinkPhase::failed, LinkMessages::senderConnectFailed,
            QStringLiteral("The settings could not be saved: the settings file is damaged.")));
    EXPECT_FALSE(log.contains(QStringLiteral("signaling.join(192.168.1.20)")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared byte for byte with the contents read before the controller existed, so even a
    // rewrite that keeps the same setting would be noticed.
    EXPECT_EQ(file.readAll(), before);
}

// Takes one link through three attempts: sending is off, then the microphone is refused, then
// everything is allowed. Neither setback uses up the link, so each retry can go on from it without
// a new scan.
TEST_F(SenderFlowTest, DisabledSendingAndRefusedPermissionsKeepTheLinkForARetry)
{
    TestController &c = startFlows();
    waitForTask(c.startSender(wifiLink));
    EXPECT_EQ(c.status(), LinkStatuses::cameraSendDisabled);
    EXPECT_EQ(c.pairing(), wifiLink);
    // The switch is checked first: nobody is asked for a permission while sending is off.
    EXPECT_FALSE(log.contains(QStringLiteral("permissions.camera")));

    waitForTask(c.settings().setSendVideoEnabled(true));
    // Only the microphone is refused. One refusal is enough to end the start, yet the log must
    // show that both were asked for and that no camera was opened.
    permissions->microphone = false;
    log.clear();
    waitForTask(c.retrySender());
    EXPECT_EQ(c.status(), LinkStatuses::cameraPermissionDenied);
    EXPECT_EQ(c.pairing(), wifiLink);
    // Both were asked; nothing opened.
    EXPECT_TRUE(log.contains(QStringLiteral("permissions.camera")));
    EXPECT_TRUE(log.contains(QStringLiteral("permissions.microphone")));
    EXPECT_TRUE(log.filter(QStringLiteral("openCamera")).isEmpty());

    // Granted, and with keep-screen-on off the lock is still taken once.
    permissions->microphone = true;
    waitForTask(c.toggleKeepScreenOn());
    // Emptied after the toggle, so that anything the toggle itself logs is not counted. The single
    // entry expected below then belongs to the stream.
    log.clear();
    waitForTask(c.retrySender());
    EXPECT_EQ(c.status(), LinkStatuses::cameraConnecting);
    EXPECT_EQ(log.count(QStringLiteral("keepAwake.enable")), 1);
}

// Starts at 1080p60 and refuses the first two profiles. The camera is tried with 1080p60, then
// 1080p30, then 720p60, so the frame rate is lowered before the picture size, and the first
// profile it accepts is used.
TEST_F(SenderFlowTest, TheCameraFallsBackToTheBestProfileItAccepts)
{
    store(QStringLiteral("sendVideoEnabled"), true);
    store(QStringLiteral("quality"), QStringLiteral("1080p60"));
    TestController &c = startFlows();
    webRtc->refusedProfiles = { QStringLiteral("1080p60"), QStringLiteral("1080p30") };
    // A link without a quality leaves the choice to the saved setting. With the other link the
    // attempts would begin at 1080p30, and 1080p60 would never be tried.
    const PairingInfo noQuality(
        QStringLiteral("192.168.1.20"), 8090, QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAA"), LinkTransport::wifi);
    waitForTask(c.startSender(noQuality));
    EXPECT_EQ(log.filter(QStringLiteral("openCamera")),
        (QStringList { QStringLiteral("webRtc.openCamera(1080p60)"), QStringLiteral("webRtc.openCamera(1080p30)"),
            QStringLiteral("webRtc.openCamera(720p60)") }));
    EXPECT_EQ(c.qualityChoice().quality(), QStringLiteral("720p60"));
    // The profile that worked replaces the saved 1080p60, so the setting names what the camera
    // really runs.
    EXPECT_EQ(storedText(QStringLiteral("quality")), QStringLiteral("720p60"));
    EXPECT_EQ(c.status(), LinkStatuses::cameraConnecting);

    // A camera that takes nothing ends the start; the link, never used,
    // stays for a retry.
    webRtc->refuseAll = true;
    waitForTask(c.startSender(wifiLink));
    EXPECT_EQ(c.status().message(), LinkMessages::senderConnectFailed);
    // Only the beginning is compared; what follows the colon is the reason for the refusal and is
    // left open.
    EXPECT_TRUE(c.status().error()->startsWith(QStringLiteral("No supported camera profile was found: ")))
        << c.status().error()->toStdString();
    EXPECT_EQ(c.pairing(), wifiLink);
    // The start before this one had a picture on show. It must be gone, or the window would go on
    // showing a camera that no longer runs.
    EXPECT_FALSE(c.localRenderer()->hasStream());
}

// Uses the real USB bridge, so the failure is the platform's own and not set up by the test.
TEST_F(SenderFlowTest, AUsbLinkTriesEveryProfileAndFailsOnThisPlatform)
{
    store(QStringLiteral("sendVideoEnabled"), true);
    TestController &c = startFlows();
    waitForTask(c.startSender(usbLink));
    EXPECT_EQ(c.status(),
        LinkStatus(LinkRole::camera, LinkPhase::failed, LinkMessages::senderConnectFailed,
            QStringLiteral("No supported USB camera profile was found: USB sending is available on Android.")));
    // Differs from the Wi-Fi case, where a link that was never used stays for a retry. Here it is
    // dropped, and the retry below has nothing to start with and reports the same failure again.
    EXPECT_FALSE(c.pairing());
    // Retrying has no link left.
    waitForTask(c.retrySender());
    EXPECT_EQ(c.status().message(), LinkMessages::senderConnectFailed);
}

// What a quality change does depends on the state. While connecting it is only saved; once live it
// reopens the camera and negotiates again. A value of the wrong type does nothing, and a request
// that no profile can serve ends the session.
TEST_F(SenderFlowTest, AQualityChangeWhileLiveReopensTheCameraAndOffersAgain)
{
    store(QStringLiteral("sendVideoEnabled"), true);
    TestController &c = startFlows();
    waitForTask(c.startSender(wifiLink));

    // While connecting only the setting changes.
    waitForTask(c.setQuality(QStringLiteral("720p60")));
    EXPECT_EQ(storedText(QStringLiteral("quality")), QStringLiteral("720p60"));
    EXPECT_TRUE(signaling->sent.empty());

    signaling->deliver(Json { { "type", "offer" }, { "sdp", "offer-sdp" } });
    webRtc->reportState(PeerConnectionState::connected);
    // Both records are emptied once the session is live, so the exact lists below hold nothing but
    // the effects of the request.
    signaling->sent.clear();
    log.clear();

    // A quality that is not text is ignored.
    signaling->deliver(Json { { "type", "request_quality" }, { "quality", 720 } });
    EXPECT_TRUE(log.isEmpty());

    signaling->deliver(Json { { "type", "request_quality" }, { "quality", "720p30" } });
    // The camera opens with the new profile before the old tracks are removed, and the offer comes
    // last because it has to describe the new tracks.
    EXPECT_EQ(log,
        (QStringList { QStringLiteral("webRtc.openCamera(720p30)"), QStringLiteral("webRtc.removeLocalTracks"),
            QStringLiteral("webRtc.addLocalTracks"), QStringLiteral("webRtc.makeOffer") }));
    // The new quality is announced before the offer, so the receiver can name the stream by the
    // time it is renegotiated.
    EXPECT_EQ(signaling->sentTypes(), (QStringList { QStringLiteral("quality"), QStringLiteral("offer") }));
    EXPECT_EQ(signaling->sent[0], (Json { { "type", "quality" }, { "quality", "720p30" } }));
    EXPECT_EQ(c.localRenderer()->stream()->id(), QStringLiteral("720p30"));

    // The receiver's answer completes the renegotiation.
    signaling->deliver(Json { { "type", "answer" }, { "sdp", "answer-2" }, { "quality", "720p30" } });
    // The roles are reversed for a renegotiation: the camera made the offer this time, so it now
    // takes an answer, where at the start it gave one.
    EXPECT_TRUE(log.contains(QStringLiteral("webRtc.acceptAnswer(answer-2)")));
    EXPECT_EQ(c.status(), LinkStatuses::cameraLive);

    // A requested change that finds no profile fails the session.
    webRtc->refuseAll = true;
    signaling->deliver(Json { { "type", "request_quality" }, { "quality", "1080p30" } });
    EXPECT_EQ(c.status().message(), LinkMessages::sessionStartFailed);
}

// A quality that no profile serves, asked from this window or by the
// receiver: the camera goes back to the quality it ran, stays live and says
// why; one that cannot come back at all ends the session where it shows.
TEST_F(SenderFlowTest, AQualityNoProfileServesKeepsTheRunningOneAndSaysSo)
{
    // The outcome for the session must be the same whoever asked. The difference is in who hears
    // the reason: a call from the window throws it, while a request from the receiver has no
    // caller here to throw to.
    for (const bool fromPeer : { false, true }) {
        SCOPED_TRACE(fromPeer ? "asked by the receiver" : "asked from the window");
        store(QStringLiteral("sendVideoEnabled"), true);
        TestController &c = startFlows();
        waitForTask(c.setQuality(QStringLiteral("1080p30")));
        waitForTask(c.startSender(wifiLink));
        signaling->deliver(Json { { "type", "offer" }, { "sdp", "offer-sdp" } });
        webRtc->reportState(PeerConnectionState::connected);
        signaling->sent.clear();

        // Gives both ways of asking one form: the error text if the call threw, otherwise nothing.
        // For the receiver's request the result is empty in every case, so its failures have to be
        // read from the status.
        const auto ask = [&](const char *quality) -> std::optional<QString> {
            if (fromPeer) {
                signaling->deliver(Json { { "type", "request_quality" }, { "quality", quality } });
                return std::nullopt;
            }
            try {
                waitForTask(c.setQuality(QString::fromLatin1(quality)));
            } catch (const KestrovaError &error) {
                return error.text();
            }
            return std::nullopt;
        };
        // Refuses both 720p profiles, so asking for 720p60 finds nothing at that size, while the
        // running 1080p30 can still be opened again.
        webRtc->refusedProfiles = { QStringLiteral("720p30"), QStringLiteral("720p60") };
        const std::optional<QString> said = ask("720p60");
        if (!fromPeer) {
            ASSERT_TRUE(said);
            // The beginning and the end are fixed, what was asked and what was kept. The reason
            // stands between them and is not compared.
            EXPECT_TRUE(said->startsWith(QStringLiteral("720p 60 FPS is not available: "))) << said->toStdString();
            EXPECT_TRUE(said->endsWith(QStringLiteral("Kept 1080p 30 FPS."))) << said->toStdString();
        }
        EXPECT_EQ(c.status(), LinkStatuses::cameraLive);
        EXPECT_EQ(c.localRenderer()->stream()->id(), QStringLiteral("1080p30"));
        EXPECT_EQ(c.qualityChoice().quality(), QStringLiteral("1080p30"));
        EXPECT_EQ(storedText(QStringLiteral("quality")), QStringLiteral("1080p30"));
        ASSERT_FALSE(signaling->sent.empty());
        // The receiver is told the quality although it is the old one; it asked for something else
        // and would otherwise not know what it got. The check before this keeps the index from
        // reading an empty list.
        EXPECT_EQ(signaling->sent[0], (Json { { "type", "quality" }, { "quality", "1080p30" } }));
        // Answers as the receiver would, so that no negotiation is left open when the next request
        // comes.
        signaling->deliver(Json { { "type", "answer" }, { "sdp", "answer-2" } });

        // Now 1080p30 is refused too, so the way back that worked above is closed and the session
        // has to end.
        webRtc->refuseAll = true;
        const std::optional<QString> gone = ask("720p30");
        // The window gets an error and the receiver's request gives none, yet the status checked
        // next is the same failure for both.
        EXPECT_EQ(bool(gone), !fromPeer);
        EXPECT_EQ(c.status().message(), LinkMessages::sessionStartFailed);
        webRtc->refuseAll = false;
        webRtc->refusedProfiles.clear();
    }
}

// Quality requests that arrive while a change runs, from this window or from
// the receiver: the newest wins, the camera ends on it and stays live, and
// nothing in between fails the session.
TEST_F(SenderFlowTest, ABurstOfQualityRequestsEndsOnTheNewestWithoutAFailure)
{
    // Requests go round this list. A burst of 2 ends at index 1, and one of 20 at 19 % 3 = 1, so
    // both end on 720p60, which differs from the 1080p30 the session runs.
    const QStringList order { QStringLiteral("1080p30"), QStringLiteral("720p60"), QStringLiteral("720p30") };
    for (const bool fromPeer : { false, true }) {
        for (const int burst : { 2, 20 }) {
            SCOPED_TRACE(
                QStringLiteral("%1 requests from the %2").arg(burst).arg(fromPeer ? "peer" : "window").toStdString());
            store(QStringLiteral("sendVideoEnabled"), true);
            TestController &c = startFlows();
            waitForTask(c.startSender(wifiLink));
            signaling->deliver(Json { { "type", "offer" }, { "sdp", "offer-sdp" } });
            webRtc->reportState(PeerConnectionState::connected);
            signaling->sent.clear();

            // Holds the camera's opening back, so that the whole burst arrives while the first
            // change is still under way. Without the gate each request could finish before the
            // next one, and nothing would overlap.
            webRtc->cameraGate = std::make_shared<Completer>();
            QString newest;
            for (int i = 0; i < burst; ++i) {
                newest = order[i % order.size()];
                // The calls from the window are started without waiting for them. Waiting would
                // never end, because the camera cannot open before the gate is completed after the
                // loop.
                if (fromPeer)
                    signaling->deliver(Json { { "type", "request_quality" }, { "quality", newest.toStdString() } });
                else
                    runDetached(c.setQuality(newest), "changing the quality");
            }
            webRtc->cameraGate->complete();
            QCoreApplication::processEvents();
            // Each offer is answered as the receiver would; an offer made
            // while one waits for its answer follows that answer.
            for (int answers = 0; answers < 3 && signaling->sentTypes().contains(QStringLiteral("offer")); ++answers) {
                // Emptied before the answer is delivered, not after it: the answer may bring out
                // the next offer at once, and clearing later would wipe that offer and end the
                // loop too soon.
                signaling->sent.clear();
                signaling->deliver(Json { { "type", "answer" }, { "sdp", "answer" } });
            }
            // After three answers at the most, no offer may be open. A camera that worked through
            // all 20 requests one by one would still be offering and fail here.
            EXPECT_FALSE(signaling->sentTypes().contains(QStringLiteral("offer")))
                << log.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(c.status(), LinkStatuses::cameraLive);
            // The picture, the saved setting and the displayed choice are checked apart, since an
            // overtaken request that finishes late could set one of them back while the others are
            // right.
            EXPECT_EQ(c.localRenderer()->stream()->id(), newest) << log.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(storedText(QStringLiteral("quality")), newest);
            EXPECT_EQ(c.qualityChoice().quality(), newest);
        }
    }
}

// No session is started, so both calls must work while idle. Each has to change the setting in
// memory, write it to the file and reach the media engine.
TEST_F(SenderFlowTest, SwitchingCameraAndMutingAreRemembered)
{
    TestController &c = startFlows();
    waitForTask(c.switchCamera());
    EXPECT_TRUE(c.settings().useFrontCamera());
    EXPECT_EQ(storedBool(QStringLiteral("useFrontCamera")), true);
    EXPECT_TRUE(log.contains(QStringLiteral("webRtc.switchCamera")));

    waitForTask(c.setAudioEnabled(false));
    EXPECT_FALSE(c.settings().audioEnabled());
    EXPECT_EQ(storedBool(QStringLiteral("audioEnabled")), false);
    // The logged 0 is the switch as a number, meaning the microphone is off.
    EXPECT_TRUE(log.contains(QStringLiteral("webRtc.setMicrophoneEnabled(0)")));
}

// Fails the first time it is initialised and then behaves like the real renderer, which stands for
// an output that is missing at start-up and there later on.
class FailingOnceRenderer : public VideoRenderer {
public:
    QCoro::Task<> initialize() override
    {
        // Counted before the check, so the failed attempt is included and the test can tell the
        // one at start-up from the one a start makes. The function is a coroutine, so the error
        // reaches whoever awaits the task.
        if (++attempts == 1)
            throw StateError(QStringLiteral("No video output."));
        co_await VideoRenderer::initialize();
    }
    int attempts = 0;
};

TEST_F(SenderFlowTest, AStartRetriesARendererThatFailedAtStartUp)
{
    store(QStringLiteral("sendVideoEnabled"), true);
    // A plain pointer kept only to read the counter. The renderer itself is handed over to the
    // services, so this must not be deleted here or used once its owner is gone.
    FailingOnceRenderer *renderer = nullptr;
    TestController &c = startFlows([&renderer](SessionServices &services) {
        auto failing = std::make_unique<FailingOnceRenderer>();
        renderer = failing.get();
        services.localRenderer = std::move(failing);
    });
    // The attempt at start-up has been made and has failed, and the controller was built all the
    // same.
    EXPECT_EQ(renderer->attempts, 1);
    waitForTask(c.startSender(wifiLink));
    // Exactly one more attempt: the start initialises the renderer again because the first try
    // failed. The stream checked below shows that it then works.
    EXPECT_EQ(renderer->attempts, 2);
    EXPECT_EQ(c.status(), LinkStatuses::cameraConnecting);
    EXPECT_TRUE(c.localRenderer()->hasStream());
}

// The camera's half of the control messages. It lists its controls once live, then handles each
// request by the rules: a number out of range is fitted, a wrong type or an unknown name is
// refused, and no request disturbs the live status.
TEST_F(SenderFlowTest, ACameraWithControlsAnnouncesThemAndAppliesWhatTheRulesFit)
{
    store(QStringLiteral("sendVideoEnabled"), true);
    TestController &c = startFlows();
    const auto controls = std::make_shared<TestCameraControls>();
    // Shared with the test, which can then look at the device itself and need not rely on what the
    // replies claim.
    webRtc->controls = controls;
    waitForTask(c.startSender(wifiLink));
    signaling->deliver(Json { { "type", "offer" }, { "sdp", "offer-sdp" } });
    webRtc->reportState(PeerConnectionState::connected);
    ASSERT_EQ(c.state(), SessionState::live);
    // Live: the receiver hears what this camera can do.
    ASSERT_FALSE(signaling->sent.empty());
    // Read from the end, because the answer to the offer was sent before it. The list is the last
    // thing to go out when the session becomes live.
    EXPECT_EQ(signaling->sent.back()["type"], "camera_controls");
    EXPECT_EQ(signaling->sent.back()["controls"][0]["name"], "zoom");

    // Delivers a request, lets the queued work finish and returns the last message. It returns a
    // copy, so a result that is kept does not change when later replies are added.
    const auto answerTo = [&](const Json &request) {
        signaling->deliver(request);
        QCoreApplication::processEvents();
        return signaling->sent.back();
    };
    // Beyond the range: the device gets the clamped value, and says so.
    EXPECT_EQ(answerTo(Json { { "type", "set_camera_control" }, { "name", "zoom" }, { "value", 9 } }),
        (Json { { "type", "camera_control" }, { "name", "zoom" }, { "value", TestCameraControls::kMaxZoom } }));
    // The reply could name the right value without the device having it, so the device is asked as
    // well.
    EXPECT_EQ(controls->zoom(), TestCameraControls::kMaxZoom);
    EXPECT_EQ(answerTo(Json { { "type", "set_camera_control" }, { "name", "torch" }, { "value", true } }),
        (Json { { "type", "camera_control" }, { "name", "torch" }, { "value", true } }));
    EXPECT_TRUE(controls->torch());
    // Refused with a reason, and nothing changes.
    const Json refused = answerTo(Json { { "type", "set_camera_control" }, { "name", "zoom" }, { "value", "far" } });
    // The refused text leaves the zoom where the request before it put it, at the maximum. The
    // reply carries that present value, so the receiver can correct what it shows.
    EXPECT_EQ(refused["value"], TestCameraControls::kMaxZoom);
    EXPECT_TRUE(refused.contains("refused")) << refused.dump();
    const Json unknown = answerTo(Json { { "type", "set_camera_control" }, { "name", "iso" }, { "value", 100 } });
    // A name that is no control has no present value to send back, so the value is null, where the
    // refused zoom request still got a number.
    EXPECT_EQ(unknown["value"], nullptr);
    EXPECT_EQ(unknown["refused"], "“iso” is not a camera control.");
    EXPECT_EQ(c.status(), LinkStatuses::cameraLive);
}

} // namespace
