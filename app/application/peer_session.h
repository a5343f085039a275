// SPDX-License-Identifier: MIT
#pragma once

#include "application/negotiation_state.h"
#include "data/services/signaling/signaling_message.h"
#include "data/services/webrtc/peer_listener.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <vector>

class SignalingService;
class PeerSessionListener;
class WebRtcService;

// The negotiation both roles share, for one peer at a time: making the peer,
// the offer/answer exchange, the queue of candidates that arrive before a
// remote description, and the other side's quality reports. The role flows
// decide when it starts and what it offers; this decides whether an incoming
// message fits the exchange at all. A message that does not fit is logged and
// ignored, never applied: an answer nobody asked for, or a second offer
// while one is being answered, cannot steer the engine.
class PeerSession : public QObject, public PeerListener {
public:
    // The most early candidates kept for a peer without a remote description;
    // a peer that sends more is broken or hostile, and the newest matter most.
    static constexpr std::size_t maxPendingCandidates = 100;

    PeerSession(WebRtcService &webRtc, SignalingService &signaling, PeerSessionListener &listener);
    ~PeerSession() override;

    NegotiationState state() const { return m_state; }
    bool hasRemoteDescription() const { return m_remoteDescriptionSet; }
    std::size_t pendingCandidateCount() const { return m_pendingCandidates.size(); }

    // A new peer (closing any earlier one); the exchange starts over.
    QCoro::Task<> open();
    // Sends our offer. Only a peer that is not in the middle of an exchange
    // may offer; otherwise throws StateError.
    QCoro::Task<> offer();
    // Offers again as soon as the exchange allows it: at once when it is
    // settled, otherwise once the offer or answer in flight has been dealt
    // with. Several calls while busy make one offer, of the newest tracks.
    QCoro::Task<> renegotiate();
    // One message of the other side: offer, answer, candidate or quality.
    // Errors of a message that fits (a malformed one, an engine refusal)
    // are thrown to the caller; the exchange then stands where it was.
    QCoro::Task<> handle(SignalingMessage message);
    // Forgets the exchange; the peer itself is closed by its owner.
    void close();

    // PeerListener: the engine's reports.
    void onLocalCandidate(const IceCandidate &candidate) override;
    void onRemoteStream(const MediaStreamPtr &stream) override;
    void onPeerConnectionState(PeerConnectionState state) override;

private:
    bool accepts(const SignalingMessage &message) const;
    QCoro::Task<> answerOffer(OfferMessage offer);
    QCoro::Task<> applyAnswer(AnswerMessage answer);
    QCoro::Task<> acceptOrQueueCandidate(CandidateMessage candidate);
    QCoro::Task<> flushCandidates();
    QCoro::Task<> offerIfRenegotiationPending();

    WebRtcService &m_webRtc;
    SignalingService &m_signaling;
    PeerSessionListener &m_listener;
    NegotiationState m_state = NegotiationState::closed;
    bool m_remoteDescriptionSet = false;
    bool m_renegotiationPending = false;
    std::vector<CandidateMessage> m_pendingCandidates;
    // Counts peers: a step that finishes after its peer was replaced or
    // closed leaves the new exchange alone.
    quint64 m_generation = 0;
};
