// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Where a session stands, as every decision and every screen reads it. The
// status line says the same in words; code never compares those words.
// `idle` is the controller's answer while no session exists.
enum class SessionState {
    idle,
    // Opening the server, the tunnels or the camera.
    preparing,
    // A receiver shows its code (or waits for its phone to be plugged in).
    waiting,
    // Both sides talk; the media link is being made.
    connecting,
    live,
    // Was connecting or live and lost the media link, which may come back
    // by itself.
    interrupted,
    // The other side left: its one-time code is spent, so a receiver needs
    // a new one for the next camera. The peer's own later reports still
    // count (it may come back live).
    left,
    // Given up (a failed start, a refused or timed-out link), or turned off
    // in the settings; only a new start leaves it.
    failed,
};

QString sessionStateName(SessionState state);
