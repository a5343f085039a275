// SPDX-License-Identifier: MIT
#include "application/picture_stall_watch.h"

#include "application/picture_stall_listener.h"

#include <utility>

PictureStallWatch::PictureStallWatch(Clock &clock, PictureStallListener &listener)
    : m_clock(clock), m_listener(listener)
{
}

PictureStallWatch::~PictureStallWatch() = default;

void PictureStallWatch::start()
{
    if (m_timer)
        return;
    m_frameSinceTick = false;
    m_ticksWithoutFrame = 0;
    // One repeating tick rather than a timer re-armed on every frame: frames
    // come 30-60 times a second, a stall is judged a few times a second.
    m_timer = m_clock.start(kTick, true, [this] { tick(); });
}

void PictureStallWatch::stop()
{
    m_timer.reset();
    m_stalled = false;
}

void PictureStallWatch::frameArrived()
{
    m_frameSinceTick = true;
    if (m_timer)
        setStalled(false);
}

void PictureStallWatch::tick()
{
    if (std::exchange(m_frameSinceTick, false)) {
        m_ticksWithoutFrame = 0;
        return;
    }
    if (++m_ticksWithoutFrame >= kStallTicks)
        setStalled(true);
}

void PictureStallWatch::setStalled(bool stalled)
{
    if (m_stalled == stalled)
        return;
    m_stalled = stalled;
    m_listener.onPictureStallChanged();
}
