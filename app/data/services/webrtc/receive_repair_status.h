// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// How the receiver repairs the peer's video: which streams ask for lost
// packets again, and how many came back.
struct ReceiveRepairStatus {
    // The peer's video streams that reached a jitter buffer.
    int videoStreams = 0;
    // Those of them whose lost packets are asked for again (NACK).
    int videoStreamsAskingAgain = 0;
    std::uint64_t packetsLost = 0;
    std::uint64_t retransmissionsAsked = 0;
    std::uint64_t retransmissionsAnswered = 0;
};
