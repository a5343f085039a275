// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/session_state.h"

#include <QString>

#include <optional>

// What happens to a session, whatever its role or transport. Each moves it
// by the table in `nextSessionState`.
enum class SessionEvent {
    // The server, tunnels or camera are up: a receiver shows its code.
    prepared,
    // The two sides begin to talk: a camera joined the receiver's server,
    // or the camera is joining (or opening its USB stream).
    joining,
    // The media link is up (a WebRTC peer, or the native USB stream).
    peerConnected,
    // The peer failed or disconnected.
    linkLost,
    // The other side's signalling ended: it closed its page or app.
    otherSideLeft,
    // The receiver waits for its camera again: the USB phone was unplugged
    // (or is not there yet), or its native stream ended.
    backToWaiting,
    // A USB camera opens its stream again (after a failure, or as asked).
    retried,
    // The session cannot go on: a failed start, a refused or timed-out link,
    // a refused permission, the role turned off.
    gaveUp,
};

QString sessionEventName(SessionEvent event);

// The state `event` moves a session in `state` to; none when the event
// means nothing there and must change nothing (a late report of a link that
// is no longer the session's, say).
std::optional<SessionState> nextSessionState(SessionState state, SessionEvent event);
