// SPDX-License-Identifier: MIT
#include "data/platform/gst/test_camera_controls.h"

#include "domain/errors/engine_error.h"

#include <algorithm>
#include <map>
#include <mutex>

// Holds simulated zoom, torch and point values, one shared set per camera index. apply() clamps or
// converts a change and stores it, then reads it back through controls(), so the caller learns the
// value in effect. Zoom and torch are atomics, while the point's two coordinates need a mutex.
std::shared_ptr<TestCameraControls> TestCameraControls::forCamera(int index)
{
    static std::mutex mutex;
    static std::map<int, std::shared_ptr<TestCameraControls>> sets;
    const std::lock_guard lock(mutex);
    // A new index inserts a null pointer, filled just below; the map's own reference keeps the set
    // alive after its users let go.
    std::shared_ptr<TestCameraControls> &set = sets[index];
    if (!set)
        set = std::make_shared<TestCameraControls>();
    return set;
}

CameraControls TestCameraControls::controls() const
{
    return {
        CameraControl { QStringLiteral("zoom"), CameraControlRange { 1, kMaxZoom, 0.5 }, zoom(), std::nullopt },
        CameraControl { QStringLiteral("torch"), std::nullopt, torch() ? 1.0 : 0.0, std::nullopt },
        CameraControl { QStringLiteral("point"), std::nullopt, 0, std::nullopt, point().value_or(CameraPoint {}) },
    };
}

std::optional<CameraPoint> TestCameraControls::point() const
{
    const std::lock_guard lock(m_pointMutex);
    return m_point;
}

CameraControl TestCameraControls::apply(const CameraControl &target)
{
    // A zoom of 9 is stored as 4, and 0.2 as 1.
    if (target.name == QLatin1String("zoom"))
        m_zoom = std::clamp(target.value, 1.0, kMaxZoom);
    else if (target.name == QLatin1String("torch"))
        m_torch = target.value != 0;
    else if (target.name == QLatin1String("point") && target.point) {
        // The lock must end with this branch: controls() below takes the same non-recursive mutex
        // through point().
        const std::lock_guard lock(m_pointMutex);
        m_point = CameraPoint { std::clamp(target.point->x, 0.0, 1.0), std::clamp(target.point->y, 0.0, 1.0) };
    } else
        throw EngineError(QStringLiteral("The test camera has no %1 control.").arg(target.name));
    for (const CameraControl &control : controls()) {
        if (control.name == target.name)
            return control;
    }
    return target;
}
