// SPDX-License-Identifier: MIT
#pragma once

#include "application/peer_session_listener.h"
#include "data/services/signaling/signaling_listener.h"
#include "domain/models/link_role.h"
#include "domain/models/link_status.h"
#include "domain/models/pairing_info.h"
#include "domain/models/session_state.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <deque>
#include <memory>
#include <optional>

class LinkStartDeadline;
class PeerSession;
class SessionListener;
struct SessionContext;
enum class SessionEvent;

// One link with one other side, from its start until the controller stops it
// and destroys it: the state, the status line, the pairing, the peer and its
// negotiation, and the other side's messages. It subscribes to the
// signalling for its lifetime. Work it starts keeps a guard on it, so what
// finishes after the session is gone does nothing; and once its link is
// closed (given up, or a USB phone pulled out) what the old link still had
// under way reports nothing either.
class LinkSession : public QObject, protected SignalingListener, protected PeerSessionListener {
public:
    ~LinkSession() override;

    LinkRole role() const { return m_role; }
    SessionState state() const { return m_state; }
    const LinkStatus &status() const { return m_status; }
    const std::optional<PairingInfo> &pairing() const { return m_pairing; }
    bool isUsb() const;

    // Puts the session where a running one would be, without running it;
    // tests of what screens draw stand on it.
    virtual void standAt(LinkStatus status, std::optional<PairingInfo> pairing);

protected:
    // Starts out preparing, saying `preparing`.
    LinkSession(LinkStatus preparing, SessionContext &context, SessionListener &listener);

    // Moves by the state table; an event that means nothing in the current
    // state changes nothing and returns false.
    bool move(SessionEvent event, LinkStatus status);
    // New words for the same state.
    void say(LinkStatus status);
    void giveUp(const QString &message, const QString &error);
    // Gives up for good: the peer and the signalling close, so the other
    // side hears of it and stops saying live too.
    void abandonLink(const QString &message, const QString &error);
    // Forgets the link: its queued messages and its negotiation. Work still
    // under way for it finds `linkIsCurrent` false.
    void closeLink();
    bool linkIsCurrent() const { return !m_linkClosed; }
    // Closes the signalling and the peer's engine behind a closed link.
    QCoro::Task<> closeLinkServices();
    // Every change of the session's state or stream ends here.
    virtual void notify();

    PeerSession &peer() { return *m_peer; }
    // The status a live peer gives.
    virtual LinkStatus liveStatus() const = 0;
    // The other side's messages that are not part of the peer's exchange: a
    // camera obeys the receiver's orders (quality, orientation, a camera
    // control); a receiver takes the camera's reports (its controls).
    virtual QCoro::Task<> takeUp(const SignalingMessage &message);

    // PeerSessionListener
    void onRemoteStream(const MediaStreamPtr &stream) override;
    void onPeerConnectionState(PeerConnectionState state) override;
    void onStreamQualityReported(const QString &qualityId) override;
    QString localQuality() const override;

    // SignalingListener; leaving is the role's to handle.
    void onSignalingPeerConnected() override { }
    void onSignalingMessage(const SignalingMessage &message) override;

    SessionContext &m_context;
    SessionListener &m_listener;
    std::optional<PairingInfo> m_pairing;

private:
    QCoro::Task<> handleSignalsInOrder();
    QCoro::Task<> handleSignal(SignalingMessage message);
    void onLinkStartTimedOut();
    void setStatus(LinkStatus status);

    const LinkRole m_role;
    SessionState m_state = SessionState::preparing;
    LinkStatus m_status;
    bool m_linkClosed = false;
    std::unique_ptr<PeerSession> m_peer;
    std::unique_ptr<LinkStartDeadline> m_startDeadline;
    // The other side's messages wait here to be handled one at a time, in
    // the order they came: the work one starts (answering, reopening the
    // camera) ends before the next begins.
    std::deque<SignalingMessage> m_signalQueue;
    bool m_handlingSignals = false;
};
