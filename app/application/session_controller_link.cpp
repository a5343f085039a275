// SPDX-License-Identifier: MIT
// What both roles share once a link exists: the peer and its state reports,
// the messages of the other side, and the other side leaving.
#include "application/session_controller.h"

#include "application/describe_error.h"
#include "application/peer_session.h"
#include "application/receiver_display.h"
#include "application/session_renderers.h"
#include "core/utils/run_detached.h"
#include "domain/errors/network_exception.h"
#include "domain/errors/state_error.h"
#include "domain/models/link_statuses.h"

#include <QDebug>
#include <QPointer>

QCoro::Task<> SessionController::createPeer()
{
    if (!m_pairing)
        throw StateError(QStringLiteral("Pairing information is unavailable."));
    co_await m_peerSession->open();
}

void SessionController::onPeerConnectionState(PeerConnectionState state)
{
    // Deliberately blind to the phase: a peer that recovers after a failure
    // makes the session live again.
    const std::optional<LinkRole> role = m_status.role();
    switch (state) {
    case PeerConnectionState::connected:
        // A phone that was live comes back live when plugged in again.
        if (isUsbReceiver())
            m_usbResumeWhenPlugged = true;
        setStatus(LinkStatus(role, LinkPhase::connected,
            role == LinkRole::camera ? LinkMessages::liveToReceiver
                : isUsbReceiver()    ? LinkMessages::liveOverUsb
                                     : LinkMessages::cameraIsLive));
        break;
    case PeerConnectionState::failed:
    case PeerConnectionState::disconnected:
        fail(LinkMessages::linkInterrupted, NetworkException().text());
        break;
    case PeerConnectionState::refused:
        abandonLink(LinkMessages::sessionStartFailed,
            QStringLiteral("The other side's security certificate is not the one it announced; the connection "
                           "was refused."));
        break;
    case PeerConnectionState::closed:
    case PeerConnectionState::new_:
    case PeerConnectionState::connecting:
        break;
    }
}

void SessionController::onRemoteStream(const MediaStreamPtr &stream)
{
    m_renderers->attachRemote(stream);
    notify();
}

void SessionController::onStreamQualityReported(const QString &qualityId)
{
    m_qualityChoice.setStreamQuality(qualityId);
    notify();
}

QString SessionController::localQuality() const
{
    return m_qualityChoice.quality();
}

void SessionController::onSignalingPeerConnected()
{
    runDetached(beginReceiverNegotiation(), "negotiating with the camera");
}

void SessionController::onSignalingMessage(const SignalingMessage &message)
{
    // A quality request that has not started yet is replaced by a newer
    // one: only the newest wish is worth reopening the camera for.
    if (std::holds_alternative<RequestQualityMessage>(message)) {
        std::erase_if(m_signalQueue,
            [](const SignalingMessage &queued) { return std::holds_alternative<RequestQualityMessage>(queued); });
    }
    m_signalQueue.push_back(message);
    if (!m_handlingSignals)
        runDetached(handleSignalsInOrder(), "handling the other side's messages");
}

QCoro::Task<> SessionController::handleSignalsInOrder()
{
    QPointer<SessionController> guard(this);
    m_handlingSignals = true;
    while (!m_signalQueue.empty()) {
        SignalingMessage next = std::move(m_signalQueue.front());
        m_signalQueue.pop_front();
        co_await handleSignal(std::move(next));
        if (!guard)
            co_return;
    }
    m_handlingSignals = false;
}

QCoro::Task<> SessionController::handleSignal(SignalingMessage message)
{
    QPointer<SessionController> guard(this);
    const quint64 session = m_sessionGeneration;
    bool peerMessage = false;
    try {
        // Only a camera takes orders from the other side; a receiver ignores them.
        if (const auto *request = std::get_if<RequestQualityMessage>(&message)) {
            if (m_status.role() == LinkRole::camera)
                co_await setQuality(request->quality);
        } else if (const auto *orientation = std::get_if<OrientationMessage>(&message)) {
            if (m_status.role() == LinkRole::camera)
                co_await m_display->setOrientationMode(orientation->orientation);
        } else {
            peerMessage = true;
            co_await m_peerSession->handle(std::move(message));
        }
    } catch (...) {
        // A failure of a session that has since ended is no news. A message
        // the engine refuses leaves a live link as it was (the engine keeps
        // its last good description), so it is logged, not shown as the
        // session's end while video flows.
        if (guard && session == m_sessionGeneration) {
            const QString error = describeError(std::current_exception());
            // A quality the camera could not take leaves it live at the one
            // it had, which it already told the receiver.
            const bool kept = isQualityKept(std::current_exception());
            if ((peerMessage || kept) && m_status.phase() == LinkPhase::connected)
                qWarning().noquote() << QStringLiteral("Kestrova session: %1 %2")
                                            .arg(kept ? QStringLiteral("the receiver's quality request was not met:")
                                                      : QStringLiteral("refused a message of the live peer:"),
                                                error);
            else
                fail(LinkMessages::sessionStartFailed, error);
        }
    }
}

void SessionController::onSignalingPeerDisconnected()
{
    if (m_status.phase() == LinkPhase::idle)
        return;
    if (m_status.role() == LinkRole::receiver) {
        m_renderers->detachRemote();
        // Over USB a closed page and a pulled cable look the same here; the
        // phone list tells them apart.
        if (isUsbReceiver()) {
            runDetached(tellUsbPageFromCable(m_sessionGeneration), "telling a closed page from a pulled cable");
            return;
        }
        // The peer stays: its own later reports still count.
        setStatus(LinkStatuses::receiverPhoneDisconnected);
        return;
    }
    fail(LinkMessages::receiverDisconnected, NetworkException().text());
}
