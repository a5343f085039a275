// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The peer connection's aggregate state as the engine reports it, plus
// `refused`: ours, for a peer whose DTLS certificate is not the one it
// announced; its media were stopped for good and nothing will recover.
// `new_` carries an underscore only because `new` is a keyword.
enum class PeerConnectionState { closed, failed, disconnected, new_, connecting, connected, refused };

// "closed", "failed", "disconnected", "new", "connecting", "connected",
// "refused".
QString peerConnectionStateName(PeerConnectionState state);
