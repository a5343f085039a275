// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/webrtc/session_description.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

// The bounded wait that lets an offer or answer leave with candidates in it:
// it ends at the first "a=candidate:" in the local description, when
// gathering completes, or at the deadline, polling every `poll`. Later
// candidates trickle separately. Returns the local description read last, or
// `fallback` when none was ever read.
struct IceGatheringWait {
    std::function<std::optional<SessionDescription>()> readLocalDescription;
    std::function<bool()> gatheringComplete;
    std::chrono::milliseconds deadline { 3000 };
    std::chrono::milliseconds poll { 50 };

    QCoro::Task<SessionDescription> run(const SessionDescription &fallback) const;
};
