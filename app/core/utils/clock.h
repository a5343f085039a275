// SPDX-License-Identifier: MIT
#pragma once

#include "core/utils/clock_timer.h"

#include <chrono>
#include <functional>
#include <memory>

// Where screen timers come from. The app uses the event loop's timers; tests
// use a clock they move forward themselves, so a minute of idle time takes
// no minute.
class Clock {
public:
    virtual ~Clock() = default;
    // Calls `fire` after `interval`, and again every `interval` when
    // repeating, for as long as the returned handle lives.
    virtual std::unique_ptr<ClockTimer> start(
        std::chrono::milliseconds interval, bool repeating, std::function<void()> fire)
        = 0;
    // The event loop's clock.
    static Clock &system();
};
