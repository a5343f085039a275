// SPDX-License-Identifier: MIT
#pragma once

#include "core/utils/clock.h"

#include <chrono>
#include <map>
#include <memory>

// A clock that moves only when the test says so: `advance` fires every timer
// that falls due, in time order, as often as it falls due.
class ManualClock : public Clock {
public:
    // The caller owns the returned timer, and destroying it cancels the callback. Timers must not
    // outlive the clock, because their destructor reaches into its map.
    std::unique_ptr<ClockTimer> start(
        std::chrono::milliseconds interval, bool repeating, std::function<void()> fire) override
    {
        auto timer = std::make_unique<Timer>(*this);
        m_timers[timer.get()] = Entry { m_now + interval, interval, repeating, std::move(fire) };
        return timer;
    }

    void advance(std::chrono::milliseconds by)
    {
        const std::chrono::milliseconds until = m_now + by;
        for (;;) {
            auto due = m_timers.end();
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
                // The strict comparison means timers due at the same moment fire in map order,
                // which is by address and not by start order.
                if (it->second.due <= until && (due == m_timers.end() || it->second.due < due->second.due))
                    due = it;
            }
            if (due == m_timers.end())
                break;
            // Time moves to the due moment before firing, so a timer started in the callback
            // counts from there and may still fire in this advance.
            m_now = due->second.due;
            // Copied, since the entry may be erased below or by a callback that destroys its own
            // timer.
            const std::function<void()> fire = due->second.fire;
            if (due->second.repeating)
                due->second.due += due->second.interval;
            else
                m_timers.erase(due);
            fire();
        }
        m_now = until;
    }

    // Fired one-shot timers no longer count, even while their owner still holds them.
    size_t running() const { return m_timers.size(); }

private:
    struct Entry {
        std::chrono::milliseconds due;
        std::chrono::milliseconds interval;
        bool repeating;
        std::function<void()> fire;
    };
    class Timer : public ClockTimer {
    public:
        explicit Timer(ManualClock &clock) : m_clock(clock) { }
        ~Timer() override { m_clock.m_timers.erase(this); }

    private:
        ManualClock &m_clock;
    };

    std::chrono::milliseconds m_now { 0 };
    std::map<const ClockTimer *, Entry> m_timers;
};
