// SPDX-License-Identifier: MIT
#include "core/utils/free_crop_geometry.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

using Handle = FreeCropGeometry::Handle;

// Built from two corners, because the constructor with four numbers takes a width and a height:
// 0.2 to 0.8 is 0.6 wide.
QRectF fractions(double left, double top, double right, double bottom)
{
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// QRectF stores a width and a height, so right() and bottom() are sums that carry rounding errors;
// hence the small tolerance on each edge.
void expectRect(const QRectF &actual, double left, double top, double right, double bottom)
{
    EXPECT_NEAR(actual.left(), left, 1e-12);
    EXPECT_NEAR(actual.top(), top, 1e-12);
    EXPECT_NEAR(actual.right(), right, 1e-12);
    EXPECT_NEAR(actual.bottom(), bottom, 1e-12);
}

// The reach is a straight-line distance from the corner, with the limit itself included: (82, 100)
// is exactly 18 from (100, 100).
TEST(FreeCropGeometryTest, ACornerGrabsWithinEighteenPixels)
{
    const QRectF rect(100, 100, 400, 300);
    EXPECT_EQ(FreeCropGeometry::handleAt(QPointF(82, 100), rect), Handle::topLeft);
    // On the diagonal 18 / √2 is about 12.73 on each axis; the 1e-9 keeps rounding from pushing
    // the point outside.
    EXPECT_EQ(
        FreeCropGeometry::handleAt(QPointF(100 - 18 / std::sqrt(2.0) + 1e-9, 100 - 18 / std::sqrt(2.0) + 1e-9), rect),
        Handle::topLeft);
    EXPECT_EQ(FreeCropGeometry::handleAt(QPointF(81.5, 100), rect), std::nullopt) << "18.5 away moves the rectangle";
    // 10 across and 5 up from the corner at (500, 100) is about 11.2 away, so points outside the
    // rectangle grab as well.
    EXPECT_EQ(FreeCropGeometry::handleAt(QPointF(510, 95), rect), Handle::topRight);
    EXPECT_EQ(FreeCropGeometry::handleAt(QPointF(95, 410), rect), Handle::bottomLeft);
    EXPECT_EQ(FreeCropGeometry::handleAt(QPointF(500, 400), rect), Handle::bottomRight);
    EXPECT_EQ(FreeCropGeometry::handleAt(QPointF(300, 250), rect), std::nullopt);
}

TEST(FreeCropGeometryTest, WithSeveralCornersInReachTheFirstInOrderWins)
{
    // 10 × 10: every corner is within 18 of the centre.
    const QRectF tiny(100, 100, 10, 10);
    // The centre is about 7.1 from each of the four corners, so only the order decides.
    EXPECT_EQ(FreeCropGeometry::handleAt(QPointF(105, 105), tiny), Handle::topLeft);
    // Out of the top-left's reach, within the other three: top-right first.
    EXPECT_EQ(FreeCropGeometry::handleAt(QPointF(117, 109), tiny), Handle::topRight);
    // 16 below the bottom-left corner; the bottom-right is about 18.9 away, just out of reach.
    EXPECT_EQ(FreeCropGeometry::handleAt(QPointF(100, 126), tiny), Handle::bottomLeft);
}

TEST(FreeCropGeometryTest, ResizingMovesOnlyTheHandlesEdgesAndKeepsTheMinimum)
{
    // The sides differ so that mixing up the axes shows: 100 pixels across and 50 down are both
    // 0.1 of the stage.
    const QSizeF size(1000, 500);
    const QRectF start = fractions(0.2, 0.2, 0.8, 0.8);
    expectRect(FreeCropGeometry::resize(start, Handle::topLeft, QPointF(100, 50), size), 0.3, 0.3, 0.8, 0.8);
    expectRect(FreeCropGeometry::resize(start, Handle::topRight, QPointF(100, 50), size), 0.2, 0.3, 0.9, 0.8);
    expectRect(FreeCropGeometry::resize(start, Handle::bottomLeft, QPointF(-100, 50), size), 0.1, 0.2, 0.8, 0.9);
    expectRect(FreeCropGeometry::resize(start, Handle::bottomRight, QPointF(-100, -50), size), 0.2, 0.2, 0.7, 0.7);

    // Far up-left with the bottom-right handle: 0.08 wide and high.
    expectRect(FreeCropGeometry::resize(start, Handle::bottomRight, QPointF(-5000, -5000), size), 0.2, 0.2, 0.28, 0.28);
    // Far out: stops at the viewport's edges.
    expectRect(FreeCropGeometry::resize(start, Handle::topLeft, QPointF(-5000, -5000), size), 0, 0, 0.8, 0.8);
    expectRect(FreeCropGeometry::resize(start, Handle::bottomRight, QPointF(5000, 5000), size), 0.2, 0.2, 1, 1);
    // Dragged inwards, the top-left corner stops 0.08 before the fixed edges, at 0.8 - 0.08 =
    // 0.72.
    expectRect(FreeCropGeometry::resize(start, Handle::topLeft, QPointF(5000, 5000), size), 0.72, 0.72, 0.8, 0.8);
}

TEST(FreeCropGeometryTest, MovingKeepsTheSizeAndStaysInside)
{
    const QSizeF size(800, 400);
    // The rectangle is 0.5 wide, so its left edge can go no further than 0.5. The right edge then
    // touches 1 and the width is unchanged.
    expectRect(FreeCropGeometry::move(fractions(0.1, 0.1, 0.6, 0.5), QPointF(5000, 0), size), 0.5, 0.1, 1, 0.5);
    expectRect(FreeCropGeometry::move(fractions(0.1, 0.1, 0.6, 0.5), QPointF(-5000, -5000), size), 0, 0, 0.5, 0.4);
    // 80 of 800 and 40 of 400 are both 0.1, well inside the limits.
    expectRect(FreeCropGeometry::move(fractions(0.1, 0.1, 0.6, 0.5), QPointF(80, 40), size), 0.2, 0.2, 0.7, 0.6);
    // The whole stage cannot move at all.
    expectRect(FreeCropGeometry::move(fractions(0, 0, 1, 1), QPointF(30, -30), size), 0, 0, 1, 1);
}

// normalized() divides pixels by the overlay's size and pixelRect() multiplies fractions by it.
TEST(FreeCropGeometryTest, PointsAreNormalizedAndClampedToTheOverlay)
{
    const QSizeF size(200, 100);
    EXPECT_EQ(FreeCropGeometry::normalized(QPointF(50, 25), size), QPointF(0.25, 0.25));
    // -40 / 200 is below 0 and 300 / 100 is 3, so each axis is clamped on its own, to 0 and to 1.
    EXPECT_EQ(FreeCropGeometry::normalized(QPointF(-40, 300), size), QPointF(0, 1));
    EXPECT_EQ(FreeCropGeometry::pixelRect(fractions(0.25, 0.5, 0.75, 1), size), QRectF(50, 50, 100, 50));
}

TEST(FreeCropGeometryTest, AStoredRectangleBelowTheMinimumDoesNotCrossTheBounds)
{
    // 0.02 wide: the left edge's upper bound (right - 0.08) is below 0.
    const QRectF narrow = fractions(0.01, 0.3, 0.03, 0.7);
    // The upper bound is 0.03 - 0.08 = -0.05, below the lower bound of 0. std::clamp has undefined
    // behaviour when its bounds cross like this, so they must be put in order first.
    const QRectF resized = FreeCropGeometry::resize(narrow, Handle::topLeft, QPointF(10, 0), QSizeF(1000, 1000));
    EXPECT_GE(resized.left(), 0);
    EXPECT_LE(resized.left(), resized.right());
    // Larger than the stage: the move keeps the left edge at 0.
    const QRectF wide = fractions(-0.1, 0, 1.1, 1);
    // At a width of 1.2 the furthest left edge would be 1 - 1.2 = -0.2; the lower bound of 0 has
    // to win over it.
    EXPECT_EQ(FreeCropGeometry::move(wide, QPointF(50, 0), QSizeF(1000, 1000)).left(), 0);
}

} // namespace
