// SPDX-License-Identifier: MIT
#include "application/peer_session.h"

#include "application/peer_session_listener.h"
#include "data/services/signaling/signaling_message_codec.h"
#include "data/services/signaling/signaling_service.h"
#include "data/services/webrtc/webrtc_service.h"
#include "domain/errors/format_error.h"
#include "domain/errors/state_error.h"

#include <QDebug>
#include <QPointer>

// Runs the offer/answer exchange for one peer between the signalling channel and the WebRTC
// engine. Incoming messages enter through handle, which checks them against m_state before passing
// them on, while the engine's reports go out to the other side or the listener. Each step that
// awaits the engine sets its state first, and afterwards compares m_generation and a QPointer,
// because the peer or the whole session may be gone by then. The session must be opened before it
// can offer or answer.
PeerSession::PeerSession(WebRtcService &webRtc, SignalingService &signaling, PeerSessionListener &listener)
    : m_webRtc(webRtc), m_signaling(signaling), m_listener(listener)
{
}

PeerSession::~PeerSession()
{
    // Takes back the listener that open handed to createPeer, so the service does not report to a
    // destroyed session.
    m_webRtc.forgetListener(*this);
}

QCoro::Task<> PeerSession::open()
{
    QPointer<PeerSession> guard(this);
    close();
    // Read after close has raised the counter, so it names the new peer. If another open or close
    // comes during the await, the numbers differ and this call leaves the state alone.
    const quint64 peer = m_generation;
    co_await m_webRtc.createPeer(*this);
    if (guard && peer == m_generation)
        m_state = NegotiationState::ready;
}

void PeerSession::close()
{
    // Every step still awaiting the engine holds the old number and so sees that its peer is over.
    ++m_generation;
    m_state = NegotiationState::closed;
    // Candidates for the next peer must queue again until it has a remote description of its own.
    m_remoteDescriptionSet = false;
    m_renegotiationPending = false;
    m_pendingCandidates.clear();
}

QCoro::Task<> PeerSession::offer()
{
    if (m_state != NegotiationState::ready && m_state != NegotiationState::stable)
        throw StateError(QStringLiteral("The peer cannot offer while %1.").arg(negotiationStateName(m_state)));
    QPointer<PeerSession> guard(this);
    const quint64 peer = m_generation;
    // Either ready or stable; a failed offer goes back to it, so that another try is allowed.
    const NegotiationState before = m_state;
    m_state = NegotiationState::offering;
    std::exception_ptr failure;
    try {
        const SessionDescription offer = co_await m_webRtc.makeOffer();
        // The guard is tested first, because m_generation cannot be read once the session is
        // destroyed.
        if (!guard || peer != m_generation)
            co_return;
        m_signaling.send(OfferMessage { offer.sdp });
        m_state = NegotiationState::awaitingAnswer;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (guard && peer == m_generation)
            m_state = before;
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> PeerSession::renegotiate()
{
    if (m_state == NegotiationState::ready || m_state == NegotiationState::stable) {
        co_await offer();
        co_return;
    }
    if (m_state == NegotiationState::closed)
        throw StateError(QStringLiteral("The peer cannot offer while closed."));
    // Only a flag, so two calls while awaiting an answer lead to one offer once that answer is
    // applied.
    m_renegotiationPending = true;
}

QCoro::Task<> PeerSession::offerIfRenegotiationPending()
{
    if (!m_renegotiationPending || m_state != NegotiationState::stable)
        co_return;
    // Cleared before the await: a renegotiate that comes while this offer is being made sets it
    // again and gets an offer of its own later.
    m_renegotiationPending = false;
    co_await offer();
}

bool PeerSession::accepts(const SignalingMessage &message) const
{
    // A quality report touches no engine state: it names the stream whatever
    // the exchange is doing, even while the peer is still being made.
    if (std::holds_alternative<QualityMessage>(message))
        return true;
    if (m_state == NegotiationState::closed)
        return false;
    if (std::holds_alternative<OfferMessage>(message))
        return m_state == NegotiationState::ready || m_state == NegotiationState::stable;
    if (std::holds_alternative<AnswerMessage>(message))
        return m_state == NegotiationState::awaitingAnswer;
    // Candidates fit in any state but closed, since early ones are queued. A malformed message is
    // let through so that handle can throw its reason.
    return std::holds_alternative<CandidateMessage>(message) || std::holds_alternative<MalformedMessage>(message);
}

QCoro::Task<> PeerSession::handle(SignalingMessage message)
{
    if (!accepts(message)) {
        qInfo().noquote() << QStringLiteral("Kestrova peer session: ignored %1 while %2")
                                 .arg(SignalingMessageCodec::typeName(message), negotiationStateName(m_state));
        co_return;
    }
    if (const auto *malformed = std::get_if<MalformedMessage>(&message))
        throw FormatError(malformed->reason);
    if (auto *offer = std::get_if<OfferMessage>(&message))
        co_await answerOffer(std::move(*offer));
    else if (auto *answer = std::get_if<AnswerMessage>(&message))
        co_await applyAnswer(std::move(*answer));
    else if (auto *candidate = std::get_if<CandidateMessage>(&message))
        co_await acceptOrQueueCandidate(std::move(*candidate));
    else if (const auto *quality = std::get_if<QualityMessage>(&message))
        m_listener.onStreamQualityReported(quality->quality);
}

QCoro::Task<> PeerSession::answerOffer(OfferMessage offer)
{
    QPointer<PeerSession> guard(this);
    const quint64 peer = m_generation;
    const NegotiationState before = m_state;
    // Set before the engine is awaited, so a second offer arriving meanwhile is turned away by
    // accepts.
    m_state = NegotiationState::answering;
    std::exception_ptr failure;
    try {
        const SessionDescription answer = co_await m_webRtc.acceptOffer(offer.sdp);
        if (!guard || peer != m_generation)
            co_return;
        // From here on new candidates go straight to the engine; those already queued wait for the
        // flush below.
        m_remoteDescriptionSet = true;
        m_state = NegotiationState::stable;
        m_signaling.send(AnswerMessage { answer.sdp, m_listener.localQuality() });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (guard && peer == m_generation)
            m_state = before;
        std::rethrow_exception(failure);
    }
    // A refused queued candidate must not cost the offer that was waiting.
    co_await offerIfRenegotiationPending();
    // Making the pending offer may have taken a while, so the peer is checked again before the
    // queue is touched.
    if (guard && peer == m_generation)
        co_await flushCandidates();
}

QCoro::Task<> PeerSession::applyAnswer(AnswerMessage answer)
{
    QPointer<PeerSession> guard(this);
    const quint64 peer = m_generation;
    m_state = NegotiationState::applyingAnswer;
    // Reported before the engine sees the answer, so the listener learns the quality even if the
    // answer is then refused.
    if (answer.quality)
        m_listener.onStreamQualityReported(*answer.quality);
    std::exception_ptr failure;
    try {
        co_await m_webRtc.acceptAnswer(answer.sdp);
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before the failure check: an error from a peer already replaced or closed is dropped,
    // not thrown.
    if (!guard || peer != m_generation)
        co_return;
    if (failure) {
        // Our offer still stands: a corrected answer may follow.
        m_state = NegotiationState::awaitingAnswer;
        std::rethrow_exception(failure);
    }
    m_remoteDescriptionSet = true;
    m_state = NegotiationState::stable;
    // A refused queued candidate must not cost the offer that was waiting.
    co_await offerIfRenegotiationPending();
    if (guard && peer == m_generation)
        co_await flushCandidates();
}

QCoro::Task<> PeerSession::acceptOrQueueCandidate(CandidateMessage candidate)
{
    if (m_remoteDescriptionSet) {
        co_await m_webRtc.addCandidate(candidate.candidate, candidate.lineIndex, candidate.mid);
        co_return;
    }
    // With 100 waiting, the oldest is dropped before the new one is added, so the queue stays at
    // 100.
    if (m_pendingCandidates.size() >= maxPendingCandidates)
        m_pendingCandidates.erase(m_pendingCandidates.begin());
    m_pendingCandidates.push_back(std::move(candidate));
}

QCoro::Task<> PeerSession::flushCandidates()
{
    QPointer<PeerSession> guard(this);
    const quint64 peer = m_generation;
    // The queue is taken whole before the first await, so a close during the loop cannot clear the
    // vector being walked, and no later flush offers the same candidates twice.
    const std::vector<CandidateMessage> queued = std::exchange(m_pendingCandidates, {});
    // One refused candidate must not cost the good ones queued behind it:
    // all are offered, and the first refusal is reported afterwards.
    std::exception_ptr firstRefusal;
    for (const CandidateMessage &candidate : queued) {
        try {
            co_await m_webRtc.addCandidate(candidate.candidate, candidate.lineIndex, candidate.mid);
        } catch (...) {
            if (!firstRefusal)
                firstRefusal = std::current_exception();
        }
        // Leaves out the rest of the queue, which belongs to a peer that is gone, along with any
        // refusal seen so far.
        if (!guard || peer != m_generation)
            co_return;
    }
    if (firstRefusal)
        std::rethrow_exception(firstRefusal);
}

void PeerSession::onLocalCandidate(const IceCandidate &candidate)
{
    // The message takes the mid before the line index, while addCandidate takes them the other way
    // round.
    m_signaling.send(CandidateMessage { candidate.candidate, candidate.sdpMid, candidate.sdpMLineIndex });
}

void PeerSession::onRemoteStream(const MediaStreamPtr &stream)
{
    m_listener.onRemoteStream(stream);
}

void PeerSession::onPeerConnectionState(PeerConnectionState state)
{
    // A peer given up may still report what it had under way before its
    // engine closes; it must not bring a link back that was ended.
    if (m_state == NegotiationState::closed)
        return;
    m_listener.onPeerConnectionState(state);
}
