// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The peer connection's aggregate state as the engine reports it.
// `new_` carries an underscore only because `new` is a keyword.
enum class PeerConnectionState { closed, failed, disconnected, new_, connecting, connected };

// "closed", "failed", "disconnected", "new", "connecting", "connected".
QString peerConnectionStateName(PeerConnectionState state);
