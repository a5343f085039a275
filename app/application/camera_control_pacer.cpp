// SPDX-License-Identifier: MIT
#include "application/camera_control_pacer.h"

// Each control name has its own lane, which exists only while its timer runs. A push on a free
// name sends at once and starts the timer; on a busy one it only fills the waiting slot. When the
// timer ends, the lane sends what waits and starts over, or is erased.
CameraControlPacer::CameraControlPacer(Clock &clock, std::function<void(const CameraControlRequest &)> send)
    : m_clock(clock), m_send(std::move(send))
{
}

CameraControlPacer::~CameraControlPacer() = default;

void CameraControlPacer::push(CameraControlRequest request)
{
    const QString name = request.name;
    Lane &lane = m_lanes[name];
    if (lane.timer) {
        lane.waiting = std::move(request);
        return;
    }
    sendAndWait(lane, name, request);
}

void CameraControlPacer::sendAndWait(Lane &lane, const QString &name, const CameraControlRequest &request)
{
    // Started before the send, so a push of the same name from inside m_send waits instead of
    // going out at once.
    lane.timer = m_clock.start(kInterval, false, [this, name] { onIntervalOver(name); });
    m_send(request);
}

void CameraControlPacer::onIntervalOver(const QString &name)
{
    const auto found = m_lanes.find(name);
    if (found == m_lanes.end())
        return;
    Lane &lane = found->second;
    m_fired = std::move(lane.timer);
    if (!lane.waiting) {
        m_lanes.erase(found);
        return;
    }
    const CameraControlRequest next = *std::exchange(lane.waiting, std::nullopt);
    sendAndWait(lane, name, next);
}
