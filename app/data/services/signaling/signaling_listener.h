// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/signaling/signaling_message.h"

// What a SignalingService reports to its owner, on the main thread. A
// close the owner asked for is never reported as the peer leaving.
class SignalingListener {
public:
    // The receiver admitted a camera with the armed token.
    virtual void onSignalingPeerConnected() = 0;
    // One decoded message. Frames that are not JSON objects, messages of
    // unknown types and messages the protocol says to ignore never arrive.
    virtual void onSignalingMessage(const SignalingMessage &message) = 0;
    // The peer's socket ended by itself.
    virtual void onSignalingPeerDisconnected() = 0;

protected:
    ~SignalingListener() = default;
};
