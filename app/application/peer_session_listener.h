// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/webrtc/media_stream.h"
#include "data/services/webrtc/peer_connection_state.h"

#include <QString>

// What a PeerSession reports to the session that owns it, on the main thread.
class PeerSessionListener {
public:
    virtual void onRemoteStream(const MediaStreamPtr &stream) = 0;
    virtual void onPeerConnectionState(PeerConnectionState state) = 0;
    // The other side named the quality it sends ("quality", or an answer's
    // "quality").
    virtual void onStreamQualityReported(const QString &qualityId) = 0;
    // The quality profile id an answer carries: ours, at the moment we answer.
    virtual QString localQuality() const = 0;

protected:
    ~PeerSessionListener() = default;
};
