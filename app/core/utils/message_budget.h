// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <functional>
#include <optional>

// How many messages one peer may make us read: `perSecond` on average with a
// burst of `burst`, a token bucket. A peer past it has its messages dropped
// unread (parsing them is the cost), and one that stays past it is a peer to
// let go of, not to keep serving.
class MessageBudget {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    MessageBudget(int perSecond, int burst, Now now = Clock::now);

    // Takes one message's worth; false when none is left.
    bool take();
    // How long the peer has been over budget: since the budget first ran dry,
    // until it half refills (zero while it is not).
    std::chrono::milliseconds overrun() const;
    // A fresh, full budget (a new peer).
    void reset();

private:
    void refill(Clock::time_point now);

    double m_perSecond;
    double m_burst;
    Now m_now;
    double m_left;
    Clock::time_point m_updated;
    // When the bucket last ran dry, while it stays dry.
    std::optional<Clock::time_point> m_dryFrom;
};
