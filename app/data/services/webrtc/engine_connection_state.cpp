// SPDX-License-Identifier: MIT
#include "data/services/webrtc/engine_connection_state.h"

#include <gst/webrtc/webrtc.h>

// Translates the engine's connection state, passed as a plain int, into ours one to one; a number
// outside the six named states takes the default branch and reads the same as a connection that
// has not started yet.
PeerConnectionState EngineConnectionState::fromEngine(int engineState)
{
    switch (engineState) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW:
        return PeerConnectionState::new_;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
        return PeerConnectionState::connecting;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
        return PeerConnectionState::connected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
        return PeerConnectionState::disconnected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
        return PeerConnectionState::failed;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED:
        return PeerConnectionState::closed;
    default:
        return PeerConnectionState::new_;
    }
}
