// SPDX-License-Identifier: MIT
#include "application/camera_control_rules.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Checks a camera control request against the controls on offer and answers either a changed copy
// of the matching control or a refusal text. The checks run from general to specific: known name,
// offered control, value type, automatic mode, then one branch each for points, switches and
// numbers. A branch may rely on what the earlier ones have already returned for, so their order
// matters.
CameraControlDecision refuse(QString reason)
{
    return CameraControlDecision { std::nullopt, std::move(reason) };
}

double clampAndSnap(double value, const CameraControlRange &range)
{
    double fitted = std::clamp(value, range.min, range.max);
    if (range.step > 0) {
        // Steps count from the minimum, not from zero: with min 1, max 2 and step 0.3, a value of
        // 1.5 is 1.67 steps up, rounds to 2 and gives 1.6.
        fitted = range.min + std::round((fitted - range.min) / range.step) * range.step;
        // Rounding can pass the maximum when the range is no whole number of steps: with 0 to 1
        // and step 0.6, a value of 1 rounds to 2 steps, 1.2, and is brought back to 1.
        fitted = std::clamp(fitted, range.min, range.max);
    }
    return fitted;
}

} // namespace

const QStringList &cameraControlNames()
{
    static const QStringList names { QStringLiteral("zoom"), QStringLiteral("torch"), QStringLiteral("focus"),
        QStringLiteral("exposure"), QStringLiteral("white_balance"), QStringLiteral("point") };
    return names;
}

CameraControlDecision decideCameraControl(const CameraControls &offered, const CameraControlRequest &request)
{
    if (!cameraControlNames().contains(request.name))
        return refuse(QStringLiteral("“%1” is not a camera control.").arg(request.name.left(40)));
    const auto found = std::find_if(
        offered.begin(), offered.end(), [&](const CameraControl &control) { return control.name == request.name; });
    if (found == offered.end())
        return refuse(QStringLiteral("This camera has no %1 control.").arg(request.name));
    const CameraControl &control = *found;
    if (request.wrongType)
        return refuse(QStringLiteral("The %1 request does not hold a value %1 takes.").arg(control.name));
    // Only an explicit true is refused here; a request that leaves automatic out or sets it to
    // false goes on.
    if (request.automatic.value_or(false) && !control.automatic)
        return refuse(QStringLiteral("The camera's %1 has no automatic mode.").arg(control.name));

    // A copy, so whatever the request does not change keeps the camera's present setting.
    CameraControl target = control;
    if (control.isPoint()) {
        if (!request.point || request.number || request.on)
            return refuse(QStringLiteral("The point request names no x and y."));
        // Checked before clamping because std::clamp hands a NaN back unchanged, and would quietly
        // turn an infinity into an edge of the picture.
        if (!std::isfinite(request.point->x) || !std::isfinite(request.point->y))
            return refuse(QStringLiteral("The point request does not hold an x and a y the point takes."));
        target.point = CameraPoint { std::clamp(request.point->x, 0.0, 1.0), std::clamp(request.point->y, 0.0, 1.0) };
        return CameraControlDecision { target, {} };
    }
    if (request.point)
        return refuse(QStringLiteral("The %1 request does not hold a value %1 takes.").arg(control.name));
    if (control.isSwitch()) {
        if (!request.on)
            return refuse(QStringLiteral("The %1 is switched on or off.").arg(control.name));
        // A switch keeps its state in the same value field as the numeric controls, as 1 or 0.
        target.value = *request.on ? 1 : 0;
        return CameraControlDecision { target, {} };
    }
    if (request.automatic.value_or(false) && (request.number || request.on))
        return refuse(QStringLiteral("The %1 request asks for a value and the automatic mode at once.").arg(control.name));
    if (request.automatic.value_or(false)) {
        // The camera picks the value itself: the one it has stays as shown.
        target.automatic = true;
        return CameraControlDecision { target, {} };
    }
    if (!request.number) {
        // If automatic is present at this point it is false, since true has returned above.
        if (request.automatic && control.automatic) {
            // Automatic off, at the value the camera had reached.
            target.automatic = false;
            return CameraControlDecision { target, {} };
        }
        return refuse(QStringLiteral("The %1 request names no value.").arg(control.name));
    }
    if (!std::isfinite(*request.number))
        return refuse(QStringLiteral("The %1 request does not hold a value %1 takes.").arg(control.name));
    target.value = clampAndSnap(*request.number, *control.range);
    // A value is a manual setting.
    if (target.automatic)
        target.automatic = false;
    return CameraControlDecision { target, {} };
}
