// SPDX-License-Identifier: MIT
#pragma once

#include "core/utils/clock.h"

#include <chrono>
#include <functional>
#include <memory>

// Bounds the time a Wi-Fi link may take to come up once both sides are
// talking (ICE, DTLS, the first report of a live peer). A link that never
// gets there otherwise leaves both sides saying "connecting" for good; on a
// local network a healthy one takes well under a second.
class LinkStartDeadline {
public:
    static constexpr std::chrono::seconds kBound { 20 };

    LinkStartDeadline(Clock &clock, std::function<void()> expired);
    ~LinkStartDeadline();

    // Runs from the first call on, through later calls, until `stop`.
    void start();
    void stop();
    bool isRunning() const { return m_timer != nullptr; }

private:
    Clock &m_clock;
    std::function<void()> m_expired;
    std::unique_ptr<ClockTimer> m_timer;
    // The timer that fired, kept until the next start: whoever hears of the
    // expiry may stop the deadline from inside the timer's own report.
    std::unique_ptr<ClockTimer> m_fired;
};
