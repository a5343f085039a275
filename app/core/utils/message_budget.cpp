// SPDX-License-Identifier: MIT
#include "core/utils/message_budget.h"

#include <algorithm>

MessageBudget::MessageBudget(int perSecond, int burst, Now now)
    : m_perSecond(perSecond)
    , m_burst(burst)
    , m_now(std::move(now))
    , m_left(burst)
    , m_updated(m_now())
{
}

void MessageBudget::refill(Clock::time_point now)
{
    const double elapsed = std::chrono::duration<double>(std::max(now - m_updated, Clock::duration::zero())).count();
    m_left = std::min(m_burst, m_left + elapsed * m_perSecond);
    m_updated = now;
}

bool MessageBudget::take()
{
    const Clock::time_point now = m_now();
    refill(now);
    // A peer that slowed down enough to let the budget half refill is past
    // its burst; one that only lets it trickle back is still flooding.
    if (m_left >= m_burst / 2)
        m_dryFrom.reset();
    if (m_left < 1.0) {
        if (!m_dryFrom)
            m_dryFrom = now;
        return false;
    }
    m_left -= 1.0;
    return true;
}

std::chrono::milliseconds MessageBudget::overrun() const
{
    if (!m_dryFrom)
        return std::chrono::milliseconds(0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(m_now() - *m_dryFrom);
}

void MessageBudget::reset()
{
    m_left = m_burst;
    m_updated = m_now();
    m_dryFrom.reset();
}
