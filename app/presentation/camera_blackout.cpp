// SPDX-License-Identifier: MIT
#include "presentation/camera_blackout.h"

#include "core/utils/clock.h"

#include <array>

namespace {

using namespace std::chrono_literals;

// The mark's stops, visited in turn and back to the centre after the eighth.
constexpr std::array<QPointF, 8> positions { QPointF(0, 0), QPointF(0.25, -0.3), QPointF(-0.3, 0.25),
    QPointF(0.35, 0.35), QPointF(-0.25, -0.4), QPointF(0.0, 0.45), QPointF(-0.35, -0.15), QPointF(0.3, -0.5) };

} // namespace

CameraBlackout::CameraBlackout(QObject *parent) : QObject(parent), m_clock(&Clock::system()) { }

CameraBlackout::~CameraBlackout() = default;

QPointF CameraBlackout::alignment() const
{
    return positions.at(static_cast<size_t>(m_positionIndex));
}

void CameraBlackout::begin()
{
    // A repeated call while the workspace already shows returns here, so it does not push the idle
    // minute back.
    if (m_shown)
        return;
    m_shown = true;
    scheduleAutomatic();
}

void CameraBlackout::end()
{
    m_shown = false;
    // Dropped here because setActive leaves the idle timer alone, and returns at once when the
    // screen is not black.
    m_idleTimer.reset();
    setActive(false);
}

bool CameraBlackout::toggle()
{
    setActive(!m_active);
    // Only a switch back to the picture starts a new minute. An idle timer still running when the
    // screen goes black is left to run out: its callback checks m_active and does nothing.
    if (!m_active)
        scheduleAutomatic();
    return m_active;
}

void CameraBlackout::wake()
{
    setActive(false);
    scheduleAutomatic();
}

void CameraBlackout::scheduleAutomatic()
{
    if (!m_shown)
        return;
    // Only showing the workspace and waking start the minute: controls,
    // taps and status changes do not.
    m_idleTimer = m_clock->start(std::chrono::seconds(idleSeconds), false, [this] {
        if (m_shown && !m_active)
            setActive(true);
    });
}

void CameraBlackout::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    m_hintTimer.reset();
    m_driftTimer.reset();
    // Reset in both directions, so each blackout begins with the hint visible and the mark at the
    // centre.
    m_showHint = true;
    m_positionIndex = 0;
    if (active) {
        m_hintTimer = m_clock->start(std::chrono::seconds(hintSeconds), false, [this] {
            m_showHint = false;
            Q_EMIT changed();
        });
        m_driftTimer = m_clock->start(std::chrono::seconds(driftSeconds), true, [this] {
            // Wraps after the last stop: index 7 becomes 8 % 8 = 0, which also keeps alignment()
            // within the array.
            m_positionIndex = (m_positionIndex + 1) % static_cast<int>(positions.size());
            Q_EMIT changed();
        });
    }
    Q_EMIT changed();
}
