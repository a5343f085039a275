// SPDX-License-Identifier: MIT
// The exchange both roles share: which message each state takes, and what a
// taken message does. The engine and the socket are the session doubles.
#include "application/peer_session.h"
#include "application/peer_session_listener.h"
#include "domain/errors/format_error.h"
#include "session_doubles.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Drives one PeerSession through its negotiation states and checks what it asks of the engine,
// what it sends and what it reports. The fixture's enter brings the session to a state, using
// gates in the engine double to stop it halfway through a step, and release lets that step end. A
// table test tries the messages in all states, and the other tests follow candidates, refusals and
// closing in more detail. The doubles write to one shared log, and this listener records the
// reported qualities.
class QualityLog : public PeerSessionListener {
public:
    void onRemoteStream(const MediaStreamPtr &) override { }
    void onPeerConnectionState(PeerConnectionState) override { }
    void onStreamQualityReported(const QString &qualityId) override { reported.append(qualityId); }
    // The session puts this in the answers it sends, where a test below looks for it.
    QString localQuality() const override { return QStringLiteral("720p30"); }

    QStringList reported;
};

// The members are public because the rule table's functions reach them through a PeerSessionTest
// reference, which protected access would not allow.
class PeerSessionTest : public testing::Test {
public:
    // Brings a fresh session into `state`; steps that hold it there stay
    // pending until `release`.
    void enter(NegotiationState state)
    {
        // Expects a closed session, since the other states start by opening it.
        switch (state) {
        case NegotiationState::closed:
            break;
        case NegotiationState::ready:
            waitForTask(session.open());
            break;
        case NegotiationState::offering:
            waitForTask(session.open());
            // The gate must be in place before the offer is made: the task starts running when
            // called and would otherwise go straight through.
            webRtc.offerGate = std::make_shared<Completer>();
            held = session.offer();
            break;
        case NegotiationState::awaitingAnswer:
            waitForTask(session.open());
            waitForTask(session.offer());
            break;
        case NegotiationState::applyingAnswer:
            // Goes through the earlier state first and sets the gate afterwards, so that the gate
            // holds back the answer and not the offer before it.
            enter(NegotiationState::awaitingAnswer);
            webRtc.descriptionGate = std::make_shared<Completer>();
            held = session.handle(AnswerMessage { QStringLiteral("first-answer"), std::nullopt });
            break;
        case NegotiationState::answering:
            waitForTask(session.open());
            webRtc.descriptionGate = std::make_shared<Completer>();
            held = session.handle(OfferMessage { QStringLiteral("first-offer") });
            break;
        case NegotiationState::stable:
            waitForTask(session.open());
            // With no gate set the offer is answered to the end, which leaves the session stable.
            waitForTask(session.handle(OfferMessage { QStringLiteral("first-offer") }));
            break;
        }
        // For the gated states this also shows that the held step has really started. A failure
        // returns from this method only, not from the test.
        ASSERT_EQ(session.state(), state);
        // What it took to get here is wiped, so whatever a test finds in the log or among the sent
        // messages was caused by its own steps. The listener's reports and the engine's candidates
        // are not cleared here.
        log.clear();
        signaling.sent.clear();
    }

    // Lets a held step end, whatever it ends with.
    void release()
    {
        // Completes the gates but leaves them set, so a test that enters another state has to
        // reset them first.
        for (const auto &gate : { webRtc.offerGate, webRtc.descriptionGate }) {
            if (gate)
                gate->complete();
        }
        if (held) {
            try {
                // A held step may fail, for example because the session was closed meanwhile. That
                // is not what the tests are after, so its exception is dropped.
                waitForTask(std::move(*held));
            } catch (const std::exception &) {
            }
            // Moving the task out does not empty the optional. Without this, the release in
            // TearDown would wait on a task already used up.
            held.reset();
        }
    }

    // Runs after a failed assertion too, so no step is left suspended when the members are
    // destroyed.
    void TearDown() override { release(); }

    // Order matters from here on: the doubles refer to the log and the session refers to the
    // doubles and the listener, so each is built after what it uses. The held task comes last and
    // is therefore destroyed before the session it runs in.
    QStringList log;
    FakeSignaling signaling { log };
    FakeWebRtc webRtc { log };
    QualityLog listener;
    PeerSession session { webRtc, signaling, listener };
    std::optional<QCoro::Task<>> held;
};

const NegotiationState allStates[]
    = { NegotiationState::closed, NegotiationState::ready, NegotiationState::offering, NegotiationState::awaitingAnswer,
          NegotiationState::applyingAnswer, NegotiationState::answering, NegotiationState::stable };

// One kind of message, the states that take it and the way to tell that it was taken.
struct MessageRule {
    const char *name;
    SignalingMessage message;
    std::vector<NegotiationState> takenIn;
    // Whether the message left a trace: a step asked of the engine, a queued
    // candidate, a quality report or an error.
    std::function<bool(PeerSessionTest &, bool threw)> applied;
};

// Five messages in seven states make 35 rounds. Comparing `applied` with `fits` checks both
// directions: a message must leave its trace where it fits and none where it does not.
TEST_F(PeerSessionTest, EachMessageIsTakenOnlyInTheStatesItFits)
{
    // Every state but closed.
    const std::vector<NegotiationState> live { NegotiationState::ready, NegotiationState::offering,
        NegotiationState::awaitingAnswer, NegotiationState::applyingAnswer, NegotiationState::answering,
        NegotiationState::stable };
    // The texts differ from those enter uses, such as first-offer, so a trace cannot come from the
    // way into the state.
    const std::vector<MessageRule> rules = {
        { "offer", OfferMessage { QStringLiteral("offer-2") }, { NegotiationState::ready, NegotiationState::stable },
            [](PeerSessionTest &t, bool) { return t.log.contains(QStringLiteral("webRtc.acceptOffer(offer-2)")); } },
        { "answer", AnswerMessage { QStringLiteral("answer-2"), QStringLiteral("1080p30") },
            { NegotiationState::awaitingAnswer },
            [](PeerSessionTest &t, bool) { return t.log.contains(QStringLiteral("webRtc.acceptAnswer(answer-2)")); } },
        { "candidate", CandidateMessage { QStringLiteral("candidate:9"), QStringLiteral("0"), 0 }, live,
            [](PeerSessionTest &t, bool) {
                // Either trace will do: the candidate goes to the engine once there is a remote
                // description and is queued before that.
                return t.webRtc.candidates.contains(QStringLiteral("candidate:9"))
                    || t.session.pendingCandidateCount() > 0;
            } },
        { "quality", QualityMessage { QStringLiteral("1080p60") },
            std::vector<NegotiationState>(std::begin(allStates), std::end(allStates)),
            [](PeerSessionTest &t, bool) { return t.listener.reported.contains(QStringLiteral("1080p60")); } },
        { "malformed", MalformedMessage { QStringLiteral("Invalid answer.") }, live,
            [](PeerSessionTest &, bool threw) { return threw; } },
    };
    for (const MessageRule &rule : rules) {
        for (NegotiationState state : allStates) {
            SCOPED_TRACE(std::string(rule.name) + " while " + negotiationStateName(state).toStdString());
            // Brings the session back to closed, where enter expects to start.
            session.close();
            // Gates from the round before are dropped, so a step is held only where enter asks for
            // it.
            webRtc.offerGate.reset();
            webRtc.descriptionGate.reset();
            // enter does not clear this or the candidates, and leftovers would pass for a trace of
            // this round's message.
            listener.reported.clear();
            webRtc.candidates.clear();
            enter(state);
            bool threw = false;
            try {
                // In the gated states the earlier step is still pending here, so the message must
                // be taken or ignored without waiting for it.
                waitForTask(session.handle(rule.message));
            } catch (const FormatError &error) {
                // Another kind of exception is not caught and fails the test.
                threw = true;
                EXPECT_EQ(error.text(), QStringLiteral("Invalid answer."));
            }
            const bool fits = std::find(rule.takenIn.begin(), rule.takenIn.end(), state) != rule.takenIn.end();
            EXPECT_EQ(rule.applied(*this, threw), fits);
            // Must come before the next round resets the gates, or the held step would lose the
            // gate that can end it.
            release();
        }
    }
}

// The queue is capped at 100. Of c0 to c149 the oldest 50 fall out, so c50 is the first to reach
// the engine and c149 the last.
TEST_F(PeerSessionTest, CandidatesWaitForTheRemoteDescriptionAndOnlyTheNewestAreKept)
{
    enter(NegotiationState::awaitingAnswer);
    for (int i = 0; i < 150; ++i)
        waitForTask(session.handle(CandidateMessage { QStringLiteral("c%1").arg(i), QStringLiteral("0"), 0 }));
    EXPECT_TRUE(webRtc.candidates.isEmpty());
    EXPECT_EQ(session.pendingCandidateCount(), PeerSession::maxPendingCandidates);

    // Taking the answer sets the remote description and hands over the queue in the order it
    // arrived.
    waitForTask(session.handle(AnswerMessage { QStringLiteral("a"), std::nullopt }));
    ASSERT_EQ(webRtc.candidates.size(), 100);
    EXPECT_EQ(webRtc.candidates.first(), QStringLiteral("c50"));
    EXPECT_EQ(webRtc.candidates.last(), QStringLiteral("c149"));
    // With the description in place a candidate skips the queue, even one without a mid or line
    // index.
    waitForTask(session.handle(CandidateMessage { QStringLiteral("late"), std::nullopt, std::nullopt }));
    EXPECT_EQ(webRtc.candidates.last(), QStringLiteral("late"));
    EXPECT_EQ(session.state(), NegotiationState::stable);
}

TEST_F(PeerSessionTest, ARefusedQueuedCandidateDoesNotCostTheOnesBehindIt)
{
    enter(NegotiationState::awaitingAnswer);
    webRtc.refusedCandidates = { QStringLiteral("c1") };
    for (int i = 0; i < 3; ++i)
        waitForTask(session.handle(CandidateMessage { QStringLiteral("c%1").arg(i), QStringLiteral("0"), 0 }));
    // The error comes out of the answer, since queueing c1 raised nothing. It is thrown although
    // c2 was still handed over and the answer itself holds.
    EXPECT_THROW(waitForTask(session.handle(AnswerMessage { QStringLiteral("a"), std::nullopt })), EngineError);
    EXPECT_EQ(webRtc.candidates, (QStringList { QStringLiteral("c0"), QStringLiteral("c2") }));
    EXPECT_EQ(session.state(), NegotiationState::stable);
}

TEST_F(PeerSessionTest, AnOfferIsAnsweredWithOurQualityAndOurOwnOfferWaitsForItsAnswer)
{
    enter(NegotiationState::ready);
    waitForTask(session.handle(OfferMessage { QStringLiteral("remote-offer") }));
    ASSERT_EQ(signaling.sent.size(), 1u);
    // The quality is the one QualityLog gives as the local quality.
    EXPECT_EQ(signaling.sent[0], (Json { { "type", "answer" }, { "sdp", "answer-sdp" }, { "quality", "720p30" } }));

    // A stable session may make an offer of its own, which starts a new exchange.
    waitForTask(session.offer());
    EXPECT_EQ(signaling.sentTypes(), (QStringList { QStringLiteral("answer"), QStringLiteral("offer") }));
    EXPECT_EQ(session.state(), NegotiationState::awaitingAnswer);
    // A second offer of ours cannot cross the first.
    EXPECT_THROW(waitForTask(session.offer()), StateError);
}

TEST_F(PeerSessionTest, ARefusedDescriptionLeavesTheExchangeWhereItStood)
{
    enter(NegotiationState::ready);
    // Stays in force until set back, so a later description is refused as well.
    webRtc.refuseDescriptions = true;
    EXPECT_THROW(waitForTask(session.handle(OfferMessage { QStringLiteral("bad") })), EngineError);
    EXPECT_EQ(session.state(), NegotiationState::ready);
    EXPECT_TRUE(signaling.sent.empty());

    webRtc.refuseDescriptions = false;
    waitForTask(session.handle(OfferMessage { QStringLiteral("good") }));
    EXPECT_EQ(session.state(), NegotiationState::stable);

    // Made while descriptions are still accepted, so that the refusal below hits the answer alone.
    waitForTask(session.offer());
    webRtc.refuseDescriptions = true;
    EXPECT_THROW(waitForTask(session.handle(AnswerMessage { QStringLiteral("bad"), std::nullopt })), EngineError);
    // Our offer still stands: a corrected answer is taken.
    EXPECT_EQ(session.state(), NegotiationState::awaitingAnswer);
    webRtc.refuseDescriptions = false;
    waitForTask(session.handle(AnswerMessage { QStringLiteral("good"), std::nullopt }));
    EXPECT_EQ(session.state(), NegotiationState::stable);
}

TEST_F(PeerSessionTest, AStepThatEndsAfterCloseLeavesTheNextPeerAlone)
{
    enter(NegotiationState::answering);
    // The order is the point of this test: the step is still held when the session closes and
    // opens again, and release lets it end only then. Released earlier, it would simply finish its
    // answer.
    session.close();
    waitForTask(session.open());
    release();
    EXPECT_EQ(session.state(), NegotiationState::ready);
    EXPECT_FALSE(session.hasRemoteDescription());
    // enter emptied the list, so anything in it now would be the old step's answer.
    EXPECT_TRUE(signaling.sent.empty()) << "the old peer's answer went out";
}

TEST_F(PeerSessionTest, LocalCandidatesGoToTheOtherSide)
{
    enter(NegotiationState::ready);
    // Plays the engine finding a candidate of its own; the session must pass it on with its mid as
    // text and its line index as a number.
    webRtc.reportCandidate(IceCandidate { QStringLiteral("candidate:1"), QStringLiteral("0"), 0 });
    ASSERT_EQ(signaling.sent.size(), 1u);
    EXPECT_EQ(signaling.sent[0],
        (Json { { "type", "candidate" }, { "candidate", "candidate:1" }, { "mid", "0" }, { "lineIndex", 0 } }));
}

} // namespace
