// SPDX-License-Identifier: MIT
#include "core/utils/clock.h"

#include <QTimer>

namespace {

class QtClockTimer : public ClockTimer {
public:
    QtClockTimer(std::chrono::milliseconds interval, bool repeating, std::function<void()> fire)
    {
        m_timer.setSingleShot(!repeating);
        m_timer.setInterval(interval);
        QObject::connect(&m_timer, &QTimer::timeout, std::move(fire));
        m_timer.start();
    }

private:
    QTimer m_timer;
};

class QtClock : public Clock {
public:
    std::unique_ptr<ClockTimer> start(
        std::chrono::milliseconds interval, bool repeating, std::function<void()> fire) override
    {
        return std::make_unique<QtClockTimer>(interval, repeating, std::move(fire));
    }
};

} // namespace

Clock &Clock::system()
{
    static QtClock clock;
    return clock;
}
