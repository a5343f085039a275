// SPDX-License-Identifier: MIT
#pragma once

#include "core/utils/clock.h"
#include "domain/models/camera_control.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// Lets at most one request per control through every `kInterval`. One that
// comes sooner waits, replacing any request still waiting for that control,
// and goes out when the interval ends: a burst of slider moves sends a few
// requests a second and always ends on the last value.
class CameraControlPacer {
public:
    static constexpr std::chrono::milliseconds kInterval { 200 };

    CameraControlPacer(Clock &clock, std::function<void(const CameraControlRequest &)> send);
    ~CameraControlPacer();

    void push(CameraControlRequest request);

private:
    struct Lane {
        std::unique_ptr<ClockTimer> timer;
        std::optional<CameraControlRequest> waiting;
    };
    void sendAndWait(Lane &lane, const QString &name, const CameraControlRequest &request);
    void onIntervalOver(const QString &name);

    Clock &m_clock;
    std::function<void(const CameraControlRequest &)> m_send;
    std::map<QString, Lane> m_lanes;
    // The timer that fired, kept until its report has returned.
    std::unique_ptr<ClockTimer> m_fired;
};
