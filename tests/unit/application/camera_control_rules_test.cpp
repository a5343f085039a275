// SPDX-License-Identifier: MIT
// Whether a camera-control request fits, and the value it comes to.
#include "application/camera_control_rules.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Puts requests to decideCameraControl for a made-up camera and checks the decision, which holds
// either a target or the reason for a refusal. The camera has a zoom from 1 to 4 in steps of 0.5,
// a torch without a range, and a stepless focus that stands at 0.2 in automatic mode. A table
// covers values, switches and modes. A second test adds a point control to a copy of the list, so
// the plain list still serves as the camera without one.
const CameraControls offered {
    { QStringLiteral("zoom"), CameraControlRange { 1, 4, 0.5 }, 1, std::nullopt },
    { QStringLiteral("torch"), std::nullopt, 0, std::nullopt },
    { QStringLiteral("focus"), CameraControlRange { 0, 1, 0 }, 0.2, true },
};

// One row of the table. A non-null `refusal` means the request must be turned down, and then
// `value` and `automatic` are not looked at.
struct Case {
    const char *what;
    CameraControlRequest request;
    // The value and mode it comes to, or the start of the refusal.
    std::optional<double> value;
    // Empty means the target must carry no mode at all, which is not the same as false: zoom gives
    // empty, a manual focus gives false.
    std::optional<bool> automatic;
    const char *refusal;
};

// Sets nothing but the number, and takes names the camera does not offer too, as the exposure and
// iso rows need.
CameraControlRequest number(const char *name, double value)
{
    CameraControlRequest request = CameraControlRequest::named(QString::fromLatin1(name));
    request.number = value;
    return request;
}

TEST(CameraControlRulesTest, ARequestIsFittedOrRefusedWithAReason)
{
    CameraControlRequest torchOn = CameraControlRequest::named(QStringLiteral("torch"));
    // A switch request carries no number; the table expects it to come to the value 1.
    torchOn.on = true;
    CameraControlRequest torchNumber = number("torch", 1);
    CameraControlRequest focusAuto = CameraControlRequest::named(QStringLiteral("focus"));
    focusAuto.automatic = true;
    CameraControlRequest focusManual = CameraControlRequest::named(QStringLiteral("focus"));
    focusManual.automatic = false;
    CameraControlRequest zoomAuto = CameraControlRequest::named(QStringLiteral("zoom"));
    zoomAuto.automatic = true;
    CameraControlRequest both = number("focus", 0.5);
    // Neither wins when a number and the automatic mode are both asked for: the whole request is
    // refused.
    both.automatic = true;
    CameraControlRequest wrong = CameraControlRequest::named(QStringLiteral("zoom"));
    // No value is set beside this flag, yet the refusal must speak of what the request holds, not
    // say that it names no value.
    wrong.wrongType = true;
    // Steps count from the range's lower end: 2.6 lies between 2.5 and 3, 0.1 from the first and
    // 0.4 from the second, so it becomes 2.5. Focus 2 is clamped to 1 and also leaves automatic
    // mode.
    const std::vector<Case> cases {
        { "in range, on a step", number("zoom", 2.5), 2.5, std::nullopt, nullptr },
        { "between steps snaps to the nearest", number("zoom", 2.6), 2.5, std::nullopt, nullptr },
        { "above the range is clamped", number("zoom", 40), 4, std::nullopt, nullptr },
        { "below the range is clamped", number("zoom", -3), 1, std::nullopt, nullptr },
        { "a free range takes any value in it", number("focus", 0.37), 0.37, false, nullptr },
        { "a value turns the automatic mode off", number("focus", 2), 1, false, nullptr },
        { "auto keeps the value the camera has", focusAuto, 0.2, true, nullptr },
        { "auto off keeps the value too", focusManual, 0.2, false, nullptr },
        { "the switch", torchOn, 1, std::nullopt, nullptr },
        { "auto and a value at once", both, std::nullopt, std::nullopt, "The focus request asks for a value and" },
        { "a number for the switch", torchNumber, std::nullopt, std::nullopt, "The torch is switched on or off." },
        { "auto where there is none", zoomAuto, std::nullopt, std::nullopt, "The camera's zoom has no automatic mode." },
        { "a value of the wrong kind", wrong, std::nullopt, std::nullopt, "The zoom request does not hold" },
        { "not a number", number("zoom", std::nan("")), std::nullopt, std::nullopt, "The zoom request does not hold" },
        { "infinite", number("zoom", std::numeric_limits<double>::infinity()), std::nullopt, std::nullopt,
            "The zoom request does not hold" },
        { "a control this camera lacks", number("exposure", 1), std::nullopt, std::nullopt,
            "This camera has no exposure control." },
        { "no camera control at all", number("iso", 100), std::nullopt, std::nullopt, "“iso” is not a camera control." },
        { "nothing asked", CameraControlRequest::named(QStringLiteral("zoom")), std::nullopt, std::nullopt,
            "The zoom request names no value." },
    };
    for (const Case &c : cases) {
        const CameraControlDecision decision = decideCameraControl(offered, c.request);
        if (c.refusal) {
            EXPECT_FALSE(decision.target) << c.what;
            // The table gives just the start of the text, so the rest may be reworded. It is read
            // as UTF-8 because the iso row has curly quotes.
            EXPECT_TRUE(decision.refusal.startsWith(QString::fromUtf8(c.refusal)))
                << c.what << ": " << decision.refusal.toStdString();
            continue;
        }
        // Must stop the test on failure, since the lines below read the target.
        ASSERT_TRUE(decision.target) << c.what << ": " << decision.refusal.toStdString();
        EXPECT_NEAR(decision.target->value, *c.value, 1e-9) << c.what;
        EXPECT_EQ(decision.target->automatic, c.automatic) << c.what;
        // The target carries the range the camera offered, which is none for the torch. The search
        // result is used unchecked, so an accepted row must name a control in `offered`.
        EXPECT_EQ(decision.target->range, std::find_if(offered.begin(), offered.end(), [&](const CameraControl &o) {
            return o.name == c.request.name;
        })->range) << c.what;
    }
}

TEST(CameraControlRulesTest, APointIsBroughtIntoThePictureAndRefusedWithoutAFiniteXAndY)
{
    CameraControls withPoint = offered;
    // Has neither range nor mode; its last field, the point, marks it as a control that takes one.
    withPoint.push_back(CameraControl { QStringLiteral("point"), std::nullopt, 0, std::nullopt, CameraPoint {} });
    const auto at = [](double x, double y) {
        CameraControlRequest request = CameraControlRequest::named(QStringLiteral("point"));
        request.point = CameraPoint { x, y };
        return request;
    };
    const CameraControlDecision inside = decideCameraControl(withPoint, at(0.3, 0.7));
    ASSERT_TRUE(inside.target);
    EXPECT_EQ(inside.target->point, (CameraPoint { 0.3, 0.7 }));
    // Each axis is clamped to 0..1 by itself: -2 becomes 0 and 1.5 becomes 1.
    const CameraControlDecision outside = decideCameraControl(withPoint, at(-2, 1.5));
    ASSERT_TRUE(outside.target);
    EXPECT_EQ(outside.target->point, (CameraPoint { 0, 1 }));
    // Infinity is refused rather than clamped to the edge, unlike a finite value outside the
    // picture.
    for (const double broken : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        EXPECT_FALSE(decideCameraControl(withPoint, at(broken, 0.5)).target);
    EXPECT_FALSE(decideCameraControl(withPoint, number("point", 1)).target);
    CameraControlRequest automatic = at(0.5, 0.5);
    automatic.automatic = true;
    EXPECT_FALSE(decideCameraControl(withPoint, automatic).target);
    // A camera without one, and a point asked of another control.
    EXPECT_EQ(decideCameraControl(offered, at(0.5, 0.5)).refusal, QStringLiteral("This camera has no point control."));
    // Here the camera does offer both controls; the request fails because zoom takes no point.
    CameraControlRequest zoomAt = at(0.5, 0.5);
    zoomAt.name = QStringLiteral("zoom");
    EXPECT_FALSE(decideCameraControl(withPoint, zoomAt).target);
}

} // namespace
