// SPDX-License-Identifier: MIT
#include "data/services/webrtc/peer_connection_state.h"

// Turns a connection state into its fixed lower-case word; the switch has no default, so a
// compiler that checks enum switches can flag a newly added state.
QString peerConnectionStateName(PeerConnectionState state)
{
    switch (state) {
    case PeerConnectionState::closed:
        return QStringLiteral("closed");
    case PeerConnectionState::failed:
        return QStringLiteral("failed");
    case PeerConnectionState::disconnected:
        return QStringLiteral("disconnected");
    case PeerConnectionState::new_:
        return QStringLiteral("new");
    case PeerConnectionState::connecting:
        return QStringLiteral("connecting");
    case PeerConnectionState::connected:
        return QStringLiteral("connected");
    case PeerConnectionState::refused:
        return QStringLiteral("refused");
    }
    // Reached only by a value outside the seven enumerators, such as 7 cast to the type.
    return QStringLiteral("new");
}
