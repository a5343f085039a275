// SPDX-License-Identifier: MIT
#include "application/sessions/session_event.h"

QString sessionEventName(SessionEvent event)
{
    switch (event) {
    case SessionEvent::prepared:
        return QStringLiteral("prepared");
    case SessionEvent::joining:
        return QStringLiteral("joining");
    case SessionEvent::peerConnected:
        return QStringLiteral("peer connected");
    case SessionEvent::linkLost:
        return QStringLiteral("link lost");
    case SessionEvent::otherSideLeft:
        return QStringLiteral("other side left");
    case SessionEvent::backToWaiting:
        return QStringLiteral("back to waiting");
    case SessionEvent::retried:
        return QStringLiteral("retried");
    case SessionEvent::gaveUp:
        return QStringLiteral("gave up");
    }
    return {};
}

std::optional<SessionState> nextSessionState(SessionState state, SessionEvent event)
{
    using S = SessionState;
    // Nothing moves a session that does not exist.
    if (state == S::idle)
        return std::nullopt;
    switch (event) {
    case SessionEvent::prepared:
        if (state == S::preparing || state == S::waiting)
            return S::waiting;
        return std::nullopt;
    case SessionEvent::joining:
        // A live link is never taken over by a second joiner; a camera that
        // joins again after a failed start gets a fresh negotiation.
        if (state == S::live)
            return std::nullopt;
        return S::connecting;
    case SessionEvent::peerConnected:
        // A peer that recovers after a failure makes the session live again;
        // one given up was closed and reports nothing.
        if (state == S::preparing)
            return std::nullopt;
        return S::live;
    case SessionEvent::linkLost:
        if (state == S::connecting || state == S::live || state == S::interrupted || state == S::left)
            return S::interrupted;
        // A start that failed stays failed, saying the link broke too.
        if (state == S::failed)
            return S::failed;
        return std::nullopt;
    case SessionEvent::otherSideLeft:
        if (state == S::preparing || state == S::waiting)
            return std::nullopt;
        return S::left;
    case SessionEvent::backToWaiting:
        return S::waiting;
    case SessionEvent::retried:
        if (state == S::preparing || state == S::waiting)
            return std::nullopt;
        return S::connecting;
    case SessionEvent::gaveUp:
        return S::failed;
    }
    return std::nullopt;
}
