// SPDX-License-Identifier: MIT
// A click on the stage traced back through its framing, mirror and turn to
// the camera's own picture.
#include "core/utils/stage_point.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char *what;
    QPointF click;
    QRectF shown;
    int quarterTurns;
    bool mirrored;
    std::optional<QPointF> expected;
};

TEST(StagePointTest, AClickLandsWhereTheCameraSawIt)
{
    const QRectF stage(0, 0, 400, 200);
    const Case cases[] = {
        { "as it came", { 100, 50 }, stage, 0, false, QPointF(0.25, 0.25) },
        { "mirrored", { 100, 50 }, stage, 0, true, QPointF(0.75, 0.25) },
        // A quarter turn clockwise puts the camera's top left at the top right.
        { "a quarter turn: top right", { 400, 0 }, stage, 1, false, QPointF(0, 0) },
        { "a quarter turn: bottom right", { 400, 200 }, stage, 1, false, QPointF(1, 0) },
        { "a half turn", { 100, 50 }, stage, 2, false, QPointF(0.75, 0.75) },
        { "three quarter turns: bottom left", { 0, 200 }, stage, 3, false, QPointF(0, 0) },
        { "turned, then mirrored", { 0, 0 }, stage, 1, true, QPointF(0, 0) },
        // Fill: the picture is larger than the stage, part of it off screen.
        { "filled and panned", { 200, 100 }, QRectF(-200, 0, 800, 200), 0, false, QPointF(0.5, 0.5) },
        { "filled, at the edge", { 0, 100 }, QRectF(-200, 0, 800, 200), 0, false, QPointF(0.25, 0.5) },
        // Fit: the bars beside the picture are no part of it.
        { "a bar beside the picture", { 10, 100 }, QRectF(50, 0, 300, 200), 0, false, std::nullopt },
        { "nothing shown", { 10, 10 }, QRectF(), 0, false, std::nullopt },
    };
    for (const Case &c : cases) {
        const std::optional<QPointF> found = StagePoint::toPicture(c.click, c.shown, c.quarterTurns, c.mirrored);
        ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.what;
        if (found) {
            EXPECT_NEAR(found->x(), c.expected->x(), 1e-9) << c.what;
            EXPECT_NEAR(found->y(), c.expected->y(), 1e-9) << c.what;
        }
    }
}

TEST(StagePointTest, AFittedPictureIsCentredInsideTheStage)
{
    EXPECT_EQ(StagePoint::fitRect(QSizeF(400, 200), 16.0 / 9), QRectF(22.22222222222222, 0, 355.5555555555556, 200));
    EXPECT_EQ(StagePoint::fitRect(QSizeF(400, 200), 4.0), QRectF(0, 50, 400, 100));
    EXPECT_EQ(StagePoint::fitRect(QSizeF(400, 200), 0), QRectF(0, 0, 400, 200));
}

} // namespace
