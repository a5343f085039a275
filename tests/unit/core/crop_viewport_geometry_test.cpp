// SPDX-License-Identifier: MIT
#include "core/utils/crop_viewport_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Checks how a picture is laid over a viewport so that it covers it, and how dragging changes its
// alignment. cover() turns an alignment from -1 to 1 per axis into a content size and an offset,
// and alignmentAfterPan() turns a pointer movement back into an alignment, which can be fed to
// cover() again. The offset is the overflow times -(1 + alignment) / 2: with 62.5 to spare,
// alignment 0 gives -31.25 and 1 gives -62.5. Sizes or ratios that cannot be used yield the
// viewport itself with nothing to pan.
TEST(CropViewportGeometryTest, CoverLaysTheWiderPictureOverTheViewportAtTheAlignment)
{
    struct Case {
        QPointF alignment;
        QPointF offset;
    };
    // 16:9 in 1000 × 500 overflows vertically by 62.5.
    const Case cases[] = {
        { { 0, 0 }, { 0, -31.25 } },
        { { 0, -1 }, { 0, 0 } },
        { { 0, 1 }, { 0, -62.5 } },
        { { 0, 7 }, { 0, -62.5 } }, // clamped
        { { -3, -9 }, { 0, 0 } },
    };
    for (const Case &c : cases) {
        const auto g = CropViewportGeometry::cover(c.alignment, QSizeF(1000, 500), 16.0 / 9.0);
        EXPECT_DOUBLE_EQ(g.contentSize().width(), 1000);
        EXPECT_DOUBLE_EQ(g.contentSize().height(), 562.5);
        EXPECT_DOUBLE_EQ(g.offset().x(), c.offset.x());
        EXPECT_DOUBLE_EQ(g.offset().y(), c.offset.y());
        EXPECT_DOUBLE_EQ(g.horizontalOverflow(), 0);
        EXPECT_DOUBLE_EQ(g.verticalOverflow(), 62.5);
    }
}

TEST(CropViewportGeometryTest, PanningFollowsThePointerAndStopsAtTheEnds)
{
    // Here the height decides: 800 × 16 / 9 is 1422.222 wide, which leaves 1022.222 over the 400
    // of the viewport, half of it on the left.
    const auto g = CropViewportGeometry::cover(QPointF(0, 0), QSizeF(400, 800), 16.0 / 9.0);
    EXPECT_NEAR(g.contentSize().width(), 1422.222, 1e-3);
    EXPECT_DOUBLE_EQ(g.contentSize().height(), 800);
    EXPECT_NEAR(g.horizontalOverflow(), 1022.222, 1e-3);
    EXPECT_NEAR(g.offset().x(), -511.111, 1e-3);

    // The whole overflow spans two units of alignment, so 100 pixels to the right change it by -2
    // × 100 / 1022.222 = -0.1956.
    const QPointF after = g.alignmentAfterPan(QPointF(0, 0), QPointF(100, 0));
    EXPECT_NEAR(after.x(), -0.1956, 1e-4);
    EXPECT_EQ(after.y(), 0) << "no vertical overflow: back to the centre";
    // The picture moved right by exactly the pointer's 100 pixels.
    const auto moved = CropViewportGeometry::cover(after, QSizeF(400, 800), 16.0 / 9.0);
    EXPECT_NEAR(moved.offset().x() - g.offset().x(), 100, 1e-9);

    // Starting close to an end, a drag far beyond the overflow must stop at exactly -1 or 1.
    EXPECT_EQ(g.alignmentAfterPan(QPointF(-0.9, 0), QPointF(5000, 0)).x(), -1);
    EXPECT_EQ(g.alignmentAfterPan(QPointF(0.9, 0), QPointF(-5000, 0)).x(), 1);
}

TEST(CropViewportGeometryTest, AnAxisWithoutOverflowReturnsToTheCentre)
{
    // Equal ratios: no overflow on either axis.
    const auto g = CropViewportGeometry::cover(QPointF(0.7, -0.4), QSizeF(1600, 900), 16.0 / 9.0);
    EXPECT_EQ(g.contentSize(), QSizeF(1600, 900));
    EXPECT_EQ(g.offset(), QPointF(0, 0));
    EXPECT_EQ(g.alignmentAfterPan(QPointF(0.7, -0.4), QPointF(100, 30)), QPointF(0, 0));

    // This one overflows only vertically, so a sideways drag has nothing to move and the 0.5 it
    // started from is dropped, not kept.
    const auto tall = CropViewportGeometry::cover(QPointF(0, 0), QSizeF(1000, 500), 16.0 / 9.0);
    EXPECT_EQ(tall.alignmentAfterPan(QPointF(0.5, 0), QPointF(100, 0)).x(), 0);
}

TEST(CropViewportGeometryTest, UnusableInputsGiveTheIdentityGeometry)
{
    // Every ordered comparison with NaN is false, so a test such as aspect <= 0 alone would let it
    // through; infinity passes that test too.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<QSizeF, double> cases[] = {
        { QSizeF(0, 500), 1.5 },
        { QSizeF(500, 0), 1.5 },
        { QSizeF(-10, 500), 1.5 },
        { QSizeF(800, 600), 0 },
        { QSizeF(800, 600), -2 },
        { QSizeF(800, 600), nan },
        { QSizeF(800, 600), inf },
    };
    for (const auto &[viewport, aspect] : cases) {
        const auto g = CropViewportGeometry::cover(QPointF(1, 1), viewport, aspect);
        // The viewport comes back as it was given, even with a zero or negative side.
        EXPECT_EQ(g.contentSize(), viewport);
        EXPECT_EQ(g.offset(), QPointF(0, 0));
        EXPECT_EQ(g.alignmentAfterPan(QPointF(1, 1), QPointF(50, 50)), QPointF(0, 0)) << "panning does nothing";
    }
}

} // namespace
