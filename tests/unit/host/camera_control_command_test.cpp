// SPDX-License-Identifier: MIT
// `kestrova receive`'s camera-control lines as requests.
#include "headless/camera_control_command.h"

#include <gtest/gtest.h>

namespace {

// Turns a camera-control name and its argument text into a request and tells two failures apart:
// an unknown name gives no request at all, while a known name with unusable text gives a request
// marked wrongType.
TEST(CameraControlCommandTest, PointTakesAnXAndAY)
{
    const std::optional<CameraControlRequest> point
        = cameraControlCommand(QStringLiteral("point"), QStringLiteral("0.3  0.7"));
    ASSERT_TRUE(point);
    EXPECT_EQ(point->name, QStringLiteral("point"));
    EXPECT_EQ(point->point, (CameraPoint { 0.3, 0.7 }));
    EXPECT_FALSE(point->wrongType);
    // Too few numbers, too many, words, and a number that parses but is not finite.
    for (const char *broken : { "", "0.3", "0.3 0.7 1", "left top", "nan 0.5" }) {
        const std::optional<CameraControlRequest> request
            = cameraControlCommand(QStringLiteral("point"), QString::fromLatin1(broken));
        ASSERT_TRUE(request) << broken;
        EXPECT_TRUE(request->wrongType) << broken;
    }
    EXPECT_FALSE(cameraControlCommand(QStringLiteral("points"), QStringLiteral("0 0")));
}

} // namespace
