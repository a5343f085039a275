// SPDX-License-Identifier: MIT
// A burst of control requests: a few a second, ending on the last value.
#include "application/camera_control_pacer.h"

#include "support/manual_clock.h"

#include <gtest/gtest.h>

namespace {

CameraControlRequest zoom(double value)
{
    CameraControlRequest request = CameraControlRequest::named(QStringLiteral("zoom"));
    request.number = value;
    return request;
}

TEST(CameraControlPacerTest, ABurstSendsAFewASecondAndEndsOnTheLastValue)
{
    ManualClock clock;
    std::vector<CameraControlRequest> sent;
    CameraControlPacer pacer(clock, [&](const CameraControlRequest &request) { sent.push_back(request); });

    // A slider dragged for a second: a move every 20 ms.
    for (int step = 0; step < 50; ++step) {
        pacer.push(zoom(1 + step * 0.1));
        clock.advance(std::chrono::milliseconds(20));
    }
    EXPECT_LE(sent.size(), 6u) << "at most one per 200 ms";
    EXPECT_GE(sent.size(), 4u) << "the camera follows while the slider moves";
    EXPECT_EQ(sent.front(), zoom(1)) << "the first goes at once";
    clock.advance(CameraControlPacer::kInterval);
    EXPECT_NEAR(*sent.back().number, 1 + 49 * 0.1, 1e-9) << "the burst ends on the last value";

    // Quiet again: the next goes at once, and other controls never wait on zoom.
    const std::size_t before = sent.size();
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(sent.size(), before);
    pacer.push(zoom(2));
    CameraControlRequest torch = CameraControlRequest::named(QStringLiteral("torch"));
    torch.on = true;
    pacer.push(torch);
    ASSERT_EQ(sent.size(), before + 2);
    EXPECT_EQ(sent.back(), torch);
}

} // namespace
