// SPDX-License-Identifier: MIT
#include "application/sessions/link_session.h"

#include "application/describe_error.h"
#include "application/link_start_deadline.h"
#include "application/peer_session.h"
#include "application/quality_choice.h"
#include "application/session_renderers.h"
#include "application/session_services.h"
#include "application/sessions/link_release.h"
#include "application/sessions/session_context.h"
#include "application/sessions/session_event.h"
#include "application/sessions/session_listener.h"
#include "core/utils/run_detached.h"
#include "data/services/signaling/signaling_service.h"
#include "data/services/webrtc/webrtc_service.h"
#include "domain/errors/network_exception.h"
#include "domain/errors/quality_kept_error.h"
#include "domain/models/link_statuses.h"

#include <QDebug>
#include <QPointer>

// Carries what camera and receiver sessions share: the state, its status, and the handling of peer
// and signalling events. Events pass through `move`, which asks `nextSessionState` whether they
// apply; `setStatus` then arms or stops the start deadline and tells the listener. Incoming
// messages wait in `m_signalQueue` and are handled one at a time, negotiation by `PeerSession` and
// the rest by the subclass's `takeUp`. The session registers itself with the signalling here and
// must unregister when destroyed.
LinkSession::LinkSession(LinkStatus preparing, SessionContext &context, SessionListener &listener)
    : m_context(context),
      m_listener(listener),
      m_role(preparing.role().value_or(LinkRole::receiver)),
      m_status(std::move(preparing)),
      m_peer(std::make_unique<PeerSession>(*context.services.webRtc, *context.services.signaling,
          static_cast<PeerSessionListener &>(*this))),
      m_startDeadline(std::make_unique<LinkStartDeadline>(*context.services.clock, [this] { onLinkStartTimedOut(); }))
{
    m_context.services.signaling->setListener(this);
}

LinkSession::~LinkSession()
{
    // The service belongs to the context, not to this session; left registered, it would call into
    // a destroyed object.
    m_context.services.signaling->setListener(nullptr);
}

bool LinkSession::isUsb() const
{
    return m_pairing && m_pairing->transport() == LinkTransport::usb;
}

// Puts the session straight into the state that matches a status, without asking the transition
// table.
void LinkSession::standAt(LinkStatus status, std::optional<PairingInfo> pairing)
{
    // Assigned before `setStatus`, which calls `isUsb()` to decide whether the deadline runs.
    m_pairing = std::move(pairing);
    // Compared before the status is moved away. A phone that left shares the waiting phase with a
    // receiver that has had none yet, so the phase alone cannot tell them apart.
    const bool left = status == LinkStatuses::receiverPhoneDisconnected;
    switch (status.phase()) {
    case LinkPhase::idle:
    case LinkPhase::preparing:
        m_state = SessionState::preparing;
        break;
    case LinkPhase::waiting:
        m_state = left ? SessionState::left : SessionState::waiting;
        break;
    case LinkPhase::connecting:
        m_state = SessionState::connecting;
        break;
    case LinkPhase::connected:
        m_state = SessionState::live;
        break;
    case LinkPhase::failed:
        m_state = SessionState::failed;
        break;
    }
    setStatus(std::move(status));
}

// ---------------------------------------------------------------- state

bool LinkSession::move(SessionEvent event, LinkStatus status)
{
    const std::optional<SessionState> next = nextSessionState(m_state, event);
    // An event that does not fit leaves state, status and deadline untouched and notifies nobody,
    // so late events do no harm and callers may ignore the result.
    if (!next) {
        qInfo().noquote() << QStringLiteral("Kestrova session: %1 ignored while %2")
                                 .arg(sessionEventName(event), sessionStateName(m_state));
        return false;
    }
    // Set before `setStatus`, which reads it to arm or stop the deadline.
    m_state = *next;
    setStatus(std::move(status));
    return true;
}

// Changes what is shown, not the state, and so needs no event.
void LinkSession::say(LinkStatus status)
{
    setStatus(std::move(status));
}

void LinkSession::setStatus(LinkStatus status)
{
    m_status = std::move(status);
    // A Wi-Fi link has a bound on coming up; over USB the phone's own
    // steps (a trust prompt, a locked screen) may take the user a while.
    if (m_state == SessionState::connecting && !isUsb())
        m_startDeadline->start();
    else
        m_startDeadline->stop();
    // Comes last, so a listener that reads the session from this call finds state and status in
    // agreement.
    notify();
}

void LinkSession::notify()
{
    m_listener.onSessionChanged();
}

// Only moves the state, and like any move it can be ignored. Callers that also want the link down
// call `closeLink`.
void LinkSession::giveUp(const QString &message, const QString &error)
{
    move(SessionEvent::gaveUp, LinkStatus(m_role, LinkPhase::failed, message, error));
}

void LinkSession::closeLink()
{
    m_linkClosed = true;
    // Messages not yet begun are dropped. One already being handled runs on, and the loop in
    // `handleSignalsInOrder` then finds the queue empty.
    m_signalQueue.clear();
    m_peer->close();
}

void LinkSession::abandonLink(const QString &message, const QString &error)
{
    giveUp(message, error);
    closeLink();
    if (m_role == LinkRole::receiver)
        m_context.renderers.detachRemote();
    // Detached because timer and peer callbacks end up here and cannot wait. The status is already
    // set, and failed steps are only logged.
    runDetached(closeLinkServices(), "closing a link given up");
}

QCoro::Task<> LinkSession::closeLinkServices()
{
    QPointer<LinkSession> guard(this);
    SessionServices &services = m_context.services;
    // The pairing stays, so a retry knows where to go.
    co_await releaseStep("closing the signalling", services.signaling->close());
    // The context may be gone along with the session, so the second service is touched only while
    // the session still exists.
    if (guard)
        co_await releaseStep("closing WebRTC", services.webRtc->close());
}

void LinkSession::onLinkStartTimedOut()
{
    // The deadline counts only while connecting; a session that has moved on is left alone.
    if (m_state != SessionState::connecting)
        return;
    abandonLink(LinkMessages::sessionStartFailed,
        QStringLiteral("The video link did not come up within %1 seconds.").arg(LinkStartDeadline::kBound.count()));
}

// ---------------------------------------------------------------- the peer

void LinkSession::onPeerConnectionState(PeerConnectionState state)
{
    switch (state) {
    case PeerConnectionState::connected:
        move(SessionEvent::peerConnected, liveStatus());
        break;
    case PeerConnectionState::failed:
    case PeerConnectionState::disconnected:
        // The link is only marked as lost here, while a refused certificate below also closes it
        // and its services.
        move(SessionEvent::linkLost,
            LinkStatus(m_role, LinkPhase::failed, LinkMessages::linkInterrupted, NetworkException().text()));
        break;
    case PeerConnectionState::refused:
        abandonLink(LinkMessages::sessionStartFailed,
            QStringLiteral("The other side's security certificate is not the one it announced; the connection "
                           "was refused."));
        break;
    // These need no move. In particular, a peer we closed ourselves is not reported as a lost
    // link.
    case PeerConnectionState::closed:
    case PeerConnectionState::new_:
    case PeerConnectionState::connecting:
        break;
    }
}

void LinkSession::onRemoteStream(const MediaStreamPtr &stream)
{
    m_context.renderers.attachRemote(stream);
    notify();
}

void LinkSession::onStreamQualityReported(const QString &qualityId)
{
    m_context.quality.setStreamQuality(qualityId);
    notify();
}

QString LinkSession::localQuality() const
{
    return m_context.quality.quality();
}

// ---------------------------------------------------------------- the other side's messages

void LinkSession::onSignalingMessage(const SignalingMessage &message)
{
    // A quality request that has not started yet is replaced by a newer
    // one: only the newest wish is worth reopening the camera for.
    if (std::holds_alternative<RequestQualityMessage>(message)) {
        // Only waiting requests are removed, and the new one joins the end: a queue of [quality A,
        // candidate] becomes [candidate, quality B]. A request already being handled has left the
        // queue and is not affected.
        std::erase_if(m_signalQueue,
            [](const SignalingMessage &queued) { return std::holds_alternative<RequestQualityMessage>(queued); });
    }
    m_signalQueue.push_back(message);
    // One loop at a time keeps the messages in order; a running loop picks up the new message by
    // itself.
    if (!m_handlingSignals)
        runDetached(handleSignalsInOrder(), "handling the other side's messages");
}

QCoro::Task<> LinkSession::handleSignalsInOrder()
{
    QPointer<LinkSession> guard(this);
    m_handlingSignals = true;
    while (!m_signalQueue.empty()) {
        // Moved out and removed before the wait, because the queue can be changed or cleared
        // meanwhile and a reference into it would dangle.
        SignalingMessage next = std::move(m_signalQueue.front());
        m_signalQueue.pop_front();
        co_await handleSignal(std::move(next));
        if (!guard)
            co_return;
    }
    m_handlingSignals = false;
}

// A session that takes no orders lets them pass without effect.
QCoro::Task<> LinkSession::takeUp(const SignalingMessage &)
{
    co_return;
}

QCoro::Task<> LinkSession::handleSignal(SignalingMessage message)
{
    QPointer<LinkSession> guard(this);
    // Everything not listed here counts as an order, so a new message type meant for the peer has
    // to be added to this list.
    const bool order = !std::holds_alternative<OfferMessage>(message) && !std::holds_alternative<AnswerMessage>(message)
        && !std::holds_alternative<CandidateMessage>(message) && !std::holds_alternative<QualityMessage>(message)
        && !std::holds_alternative<MalformedMessage>(message);
    try {
        if (order)
            co_await takeUp(message);
        else
            co_await m_peer->handle(std::move(message));
    } catch (...) {
        // A failure of a link that has since ended is no news. A message
        // the engine refuses leaves a live link as it was (the engine keeps
        // its last good description), so it is logged, not shown as the
        // session's end while video flows.
        if (guard && linkIsCurrent()) {
            const QString error = describeError(std::current_exception());
            // A quality the camera could not take leaves it live at the one
            // it had, which it already told the receiver.
            const bool kept = QualityKeptError::isThe(std::current_exception());
            // A malformed answer is only logged while live but ends a session that is still
            // connecting. A failed order ends even a live session, unless the camera kept its
            // earlier quality.
            if ((!order || kept) && m_state == SessionState::live)
                qWarning().noquote() << QStringLiteral("Kestrova session: %1 %2")
                                            .arg(kept ? QStringLiteral("the receiver's quality request was not met:")
                                                      : QStringLiteral("refused a message of the live peer:"),
                                                error);
            else
                giveUp(LinkMessages::sessionStartFailed, error);
        }
    }
}
