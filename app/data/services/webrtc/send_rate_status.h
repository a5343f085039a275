// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// What the camera's rate adaptation has seen and chosen so far.
struct SendRateStatus {
    // Transport-wide feedback packets from the receiver that the engine read.
    std::uint64_t transportFeedback = 0;
    // The video encoder's current target; 0 before the first sender.
    int targetKbps = 0;
};
