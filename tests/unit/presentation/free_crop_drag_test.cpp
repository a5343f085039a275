// SPDX-License-Identifier: MIT
#include "presentation/free_crop_drag.h"

#include "presentation/receiver_screen_model.h"
#include "unit/application/session_controller_fixture.h"

namespace {

// The drag reaches the controller through the screen's model, as in the overlay.
class FreeCropDragTest : public SessionControllerTest {
protected:
    // Call this before using drag: start() comes first because the screen is then pointed at the
    // controller, and the drag at the screen.
    void startWithDrag()
    {
        start();
        screen.setController(controller.get());
        drag.setModel(&screen);
    }

    // Declared before drag, which keeps a pointer to it, so the drag is destroyed first.
    ReceiverScreenModel screen;
    FreeCropDrag drag;
};

TEST_F(FreeCropDragTest, ACornerDragResizesAndIsMeasuredFromTheStart)
{
    startWithDrag();
    const QSizeF size(1000, 500);
    controller->display().updateFreeCropRect(QRectF(QPointF(0.2, 0.2), QPointF(0.8, 0.8)));

    drag.start(QPointF(790, 395), size); // 10 px from the bottom-right corner (800, 400)
    EXPECT_EQ(drag.activeHandle(), FreeCropGeometry::Handle::bottomRight);
    drag.moveTo(QPointF(700, 395), size);
    // From the start the pointer moved by (-100, -50), a tenth of the overlay each way, so the
    // corner goes from 0.8 to 0.7. The move in between adds nothing.
    drag.moveTo(QPointF(690, 345), size);
    EXPECT_EQ(controller->display().freeCropRect(), QRectF(QPointF(0.2, 0.2), QPointF(0.7, 0.7)));
    // Far outside: clamped to the overlay, then to the minimum size.
    drag.moveTo(QPointF(-3000, -3000), size);
    // The top-left corner stays at 0.2 and the smallest side is 0.08, hence 0.28.
    EXPECT_NEAR(controller->display().freeCropRect().right(), 0.28, 1e-12);
    EXPECT_NEAR(controller->display().freeCropRect().bottom(), 0.28, 1e-12);
    drag.end();
    EXPECT_FALSE(drag.isActive());
    drag.moveTo(QPointF(900, 450), size);
    EXPECT_NEAR(controller->display().freeCropRect().right(), 0.28, 1e-12) << "a move without a drag is ignored";

    waitForTask(controller->display().saveFreeCropRect());
    EXPECT_NEAR(storedDouble(QStringLiteral("freeCropWidth")).value_or(-1), 0.08, 1e-12);
}

TEST_F(FreeCropDragTest, ADragAwayFromTheCornersMovesAndADoubleClickResets)
{
    startWithDrag();
    const QSizeF size(800, 400);
    controller->display().updateFreeCropRect(QRectF(QPointF(0.1, 0.1), QPointF(0.6, 0.5)));
    drag.start(QPointF(20, 380), size); // outside the rectangle, far from corners
    EXPECT_EQ(drag.activeHandle(), std::nullopt);
    // The rectangle is 0.5 wide, so its left edge stops at 0.5 when the right one reaches 1. Its
    // size and vertical place stay as they were.
    drag.moveTo(QPointF(5000, 380), size);
    EXPECT_EQ(controller->display().freeCropRect(), QRectF(QPointF(0.5, 0.1), QPointF(1, 0.5)));
    drag.end();

    drag.reset();
    EXPECT_EQ(controller->display().freeCropRect(), QRectF(0, 0, 1, 1));
    // Waits for the write to finish, since the stored values are read next.
    waitForTask(controller->display().saveFreeCropRect());
    EXPECT_EQ(storedDouble(QStringLiteral("freeCropWidth")), 1.0);
    EXPECT_EQ(storedDouble(QStringLiteral("freeCropX")), 0.0);
}

} // namespace
