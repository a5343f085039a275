// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/camera_control_set.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

// The synthetic camera's controls, so the whole path of a control change can
// be shown without a real camera: the zoom scales its moving square, the
// torch lights the picture and the point (where a real camera would focus
// and meter) is marked, in the frames it sends. One set per test camera
// for the life of the process, shared by its source and whoever controls it.
class TestCameraControls : public CameraControlSet {
public:
    static constexpr double kMaxZoom = 4;

    static std::shared_ptr<TestCameraControls> forCamera(int index);

    CameraControls controls() const override;
    CameraControl apply(const CameraControl &target) override;

    // Read on the source's streaming thread for every frame.
    double zoom() const { return m_zoom.load(); }
    bool torch() const { return m_torch.load(); }
    // None until a point is set: the picture then carries no marker.
    std::optional<CameraPoint> point() const;

private:
    std::atomic<double> m_zoom { 1 };
    std::atomic<bool> m_torch { false };
    // Written together under the mutex, read on the streaming thread.
    mutable std::mutex m_pointMutex;
    std::optional<CameraPoint> m_point;
};
