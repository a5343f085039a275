// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/webrtc/peer_connection_state.h"

// The engine's aggregate connection state (a GstWebRTCPeerConnectionState)
// read as ours; a value the engine did not have when this was written reads
// as `new_`, which reports nothing.
class EngineConnectionState {
public:
    static PeerConnectionState fromEngine(int engineState);
};
