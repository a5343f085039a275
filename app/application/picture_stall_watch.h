// SPDX-License-Identifier: MIT
#pragma once

#include "core/utils/clock.h"

#include <chrono>
#include <memory>

class PictureStallListener;

// Whether the received picture is still moving. A live session can go on
// saying "Camera is live" over a still picture while nothing arrives (the
// link cut, the camera frozen); this notices when no frame has come for a
// while and says so, and takes it back with the next frame.
class PictureStallWatch {
public:
    // `kStallTicks` whole ticks in a row without a frame make a stall:
    // 1.5-1.75 s after the last frame, longer than any gap a loss repair
    // leaves, short enough that a user is told before wondering.
    static constexpr std::chrono::milliseconds kTick { 250 };
    static constexpr int kStallTicks = 6;

    PictureStallWatch(Clock &clock, PictureStallListener &listener);
    ~PictureStallWatch();

    // Watches from now on (a frame is expected); a running watch goes on.
    void start();
    // Stops watching; a stall is over with it, untold: whoever stops the
    // watch is changing what is shown anyway.
    void stop();
    bool isWatching() const { return m_timer != nullptr; }
    // A frame reached the renderer.
    void frameArrived();
    bool isStalled() const { return m_stalled; }

private:
    void tick();
    void setStalled(bool stalled);

    Clock &m_clock;
    PictureStallListener &m_listener;
    std::unique_ptr<ClockTimer> m_timer;
    bool m_frameSinceTick = false;
    int m_ticksWithoutFrame = 0;
    bool m_stalled = false;
};
