// SPDX-License-Identifier: MIT
// How either side gives up a Wi-Fi link that cannot work: one that never
// comes up, and a peer whose certificate is refused. Both must leave the
// other side told (the signalling closes) and this side ready to start over.
#include "session_flow_fixture.h"

#include "application/link_start_deadline.h"
#include "data/services/video_renderer.h"
#include "support/manual_clock.h"

#include <QCoreApplication>

namespace {

using LinkGiveUpTest = SessionFlowTest;

const PairingInfo wifiLink(QStringLiteral("192.168.1.20"), 8090, QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAA"),
    LinkTransport::wifi, QStringLiteral("720p30"));

enum class Ending { neverLive, refusedAtStart, refusedWhileLive };

struct Case {
    const char *name;
    LinkRole role;
    Ending ending;
    QString error;
};

const QString notUpInTime = QStringLiteral("The video link did not come up within 20 seconds.");
const QString refused = QStringLiteral(
    "The other side's security certificate is not the one it announced; the connection was refused.");

TEST_F(LinkGiveUpTest, ALinkThatCannotWorkFailsClosesAndLeavesAFreshStartPossible)
{
    const std::vector<Case> cases {
        { "receiver, never live", LinkRole::receiver, Ending::neverLive, notUpInTime },
        { "camera, never live", LinkRole::camera, Ending::neverLive, notUpInTime },
        { "receiver refuses at start", LinkRole::receiver, Ending::refusedAtStart, refused },
        { "camera refuses at start", LinkRole::camera, Ending::refusedAtStart, refused },
        { "receiver refuses while live", LinkRole::receiver, Ending::refusedWhileLive, refused },
    };
    store(QStringLiteral("sendVideoEnabled"), true);
    ManualClock clock;
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        TestController &c = startFlows([&](SessionServices &services) { services.clock = &clock; });
        const bool receiver = test.role == LinkRole::receiver;
        if (receiver) {
            waitForTask(c.startReceiver(LinkTransport::wifi));
            signaling->admitCamera();
            signaling->deliver(Json { { "type", "answer" }, { "sdp", "answer-sdp" } });
            webRtc->reportRemoteStream(std::make_shared<MediaStream>(QStringLiteral("remote")));
        } else {
            waitForTask(c.startSender(wifiLink));
            signaling->deliver(Json { { "type", "offer" }, { "sdp", "offer-sdp" } });
        }
        ASSERT_EQ(c.status().phase(), LinkPhase::connecting);
        log.clear();

        switch (test.ending) {
        case Ending::neverLive:
            clock.advance(LinkStartDeadline::kBound - std::chrono::milliseconds(1));
            EXPECT_EQ(c.status().phase(), LinkPhase::connecting);
            clock.advance(std::chrono::milliseconds(1));
            break;
        case Ending::refusedAtStart:
            webRtc->reportState(PeerConnectionState::refused);
            break;
        case Ending::refusedWhileLive:
            webRtc->reportState(PeerConnectionState::connected);
            ASSERT_EQ(c.status().phase(), LinkPhase::connected);
            webRtc->reportState(PeerConnectionState::refused);
            break;
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(c.status(), LinkStatus(test.role, LinkPhase::failed, LinkMessages::sessionStartFailed, test.error));
        EXPECT_TRUE(log.contains(QStringLiteral("signaling.close"))) << log.join(' ').toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("webRtc.close"))) << log.join(' ').toStdString();
        if (receiver) {
            EXPECT_FALSE(c.remoteRenderer()->hasStream());
        }
        // Whatever the closed peer still had in flight changes nothing.
        webRtc->reportState(PeerConnectionState::connected);
        EXPECT_EQ(c.status().phase(), LinkPhase::failed);

        // A new pairing starts at once.
        if (receiver) {
            waitForTask(c.startReceiver(LinkTransport::wifi));
            EXPECT_EQ(c.status(), LinkStatuses::receiverScanTheCode);
        } else {
            waitForTask(c.startSender(wifiLink));
            EXPECT_EQ(c.status(), LinkStatuses::cameraConnecting);
        }
    }
    // Its timers go before the clock does.
    controller.reset();
}

// A link that comes up in time is not given up later, and the bound starts
// again for each new start.
TEST_F(LinkGiveUpTest, ALinkLiveInTimeIsKeptAndEachStartHasItsOwnBound)
{
    ManualClock clock;
    TestController &c = startFlows([&](SessionServices &services) { services.clock = &clock; });
    waitForTask(c.startReceiver(LinkTransport::wifi));
    signaling->admitCamera();
    clock.advance(LinkStartDeadline::kBound / 2);
    webRtc->reportState(PeerConnectionState::connected);
    clock.advance(LinkStartDeadline::kBound * 3);
    EXPECT_EQ(c.status(), LinkStatuses::receiverLive);

    // The camera leaves; the next one gets the whole bound again.
    signaling->endSocket();
    waitForTask(c.stop());
    waitForTask(c.startReceiver(LinkTransport::wifi));
    signaling->admitCamera();
    clock.advance(LinkStartDeadline::kBound - std::chrono::milliseconds(1));
    EXPECT_EQ(c.status(), LinkStatuses::receiverPhoneFound);
    controller.reset();
}

} // namespace
