// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <optional>

// What a renderer has seen of its stream since it was attached. Latency is
// known only for frames that carry the test camera's capture stamp.
struct VideoRendererStatistics {
    quint64 frames = 0;
    // Frames a newer one replaced before they reached the renderer.
    quint64 droppedFrames = 0;
    double framesPerSecond = 0.0;
    quint64 stampedFrames = 0;
    std::optional<double> lastLatencyMs;
    std::optional<double> latencyP50Ms;
    std::optional<double> latencyP95Ms;
};
