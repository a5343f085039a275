// SPDX-License-Identifier: MIT
#include "application/link_start_deadline.h"

// Holds a single-shot timer whose presence is also the running flag. On expiry m_timer is emptied
// before m_expired is called, so the callback finds isRunning false and a stop there destroys
// nothing.
LinkStartDeadline::LinkStartDeadline(Clock &clock, std::function<void()> expired)
    : m_clock(clock), m_expired(std::move(expired))
{
}

LinkStartDeadline::~LinkStartDeadline() = default;

void LinkStartDeadline::start()
{
    if (m_timer)
        return;
    m_fired.reset();
    m_timer = m_clock.start(kBound, false, [this] {
        m_fired = std::move(m_timer);
        m_expired();
    });
}

void LinkStartDeadline::stop()
{
    m_timer.reset();
}
