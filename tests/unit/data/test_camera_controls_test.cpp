// SPDX-License-Identifier: MIT
// The synthetic camera's point: listed, fitted into the picture, and marked
// in the frames it makes.
#include "data/platform/gst/test_camera_controls.h"
#include "data/platform/gst/test_camera_source.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(TestCameraControlsTest, ThePointIsListedAndKeptInsideThePicture)
{
    TestCameraControls controls;
    EXPECT_FALSE(controls.point());
    const CameraControls listed = controls.controls();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_TRUE(listed[2].isPoint());
    CameraControl target = listed[2];
    target.point = CameraPoint { 0.3, 1.7 };
    const CameraControl applied = controls.apply(target);
    EXPECT_EQ(applied.point, (CameraPoint { 0.3, 1 }));
    EXPECT_EQ(controls.point(), (CameraPoint { 0.3, 1 }));
}

TEST(TestCameraControlsTest, ThePointIsMarkedWhereItIs)
{
    const int width = 160;
    const int height = 120;
    std::vector<quint8> luma(std::size_t(width) * height, 16);
    TestCameraSource::drawPointMarker(luma.data(), width, width, height, CameraPoint { 0.25, 0.75 });
    const auto at = [&](int x, int y) { return luma[std::size_t(y) * width + x]; };
    // The outline around (40, 89), not its middle nor far away.
    const int side = 12; // max(12, 120 / 10)
    EXPECT_EQ(at(40 - side / 2, 89), 235);
    EXPECT_EQ(at(40, 89 - side / 2), 235);
    EXPECT_EQ(at(40, 89), 16);
    EXPECT_EQ(at(120, 30), 16);
    // At a corner the mark is cut by the edge, never drawn outside.
    TestCameraSource::drawPointMarker(luma.data(), width, width, height, CameraPoint { 1, 1 });
    EXPECT_EQ(at(width - 1, height - 1 - side / 2), 235);
}

} // namespace
