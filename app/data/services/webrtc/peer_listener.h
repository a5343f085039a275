// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/webrtc/ice_candidate.h"
#include "data/services/webrtc/media_stream.h"
#include "data/services/webrtc/peer_connection_state.h"

// What a WebRtcService reports about its peer connection, on the main thread,
// and never after the peer was closed.
class PeerListener {
public:
    // A local ICE candidate to trickle to the other side (never empty).
    virtual void onLocalCandidate(const IceCandidate &candidate) = 0;
    // Remote media arrived and can be shown.
    virtual void onRemoteStream(const MediaStreamPtr &stream) = 0;
    virtual void onPeerConnectionState(PeerConnectionState state) = 0;

protected:
    ~PeerListener() = default;
};
