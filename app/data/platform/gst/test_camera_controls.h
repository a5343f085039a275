// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/camera_control_set.h"

#include <atomic>
#include <memory>

// The synthetic camera's controls, so the whole path of a control change can
// be shown without a real camera: the zoom scales its moving square and the
// torch lights the picture, in the frames it sends. One set per test camera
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

private:
    std::atomic<double> m_zoom { 1 };
    std::atomic<bool> m_torch { false };
};
