// SPDX-License-Identifier: MIT
#include "presentation/free_crop_drag.h"

#include "application/receiver_display.h"
#include "application/session_controller.h"
#include "core/utils/run_detached.h"
#include "presentation/receiver_screen_model.h"

FreeCropDrag::FreeCropDrag(QObject *parent) : QObject(parent)
{
}

void FreeCropDrag::setModel(ReceiverScreenModel *model)
{
    if (m_model == model)
        return;
    m_model = model;
    Q_EMIT modelChanged();
}

SessionController *FreeCropDrag::controller() const
{
    // m_model is a QPointer, so a destroyed model also ends up as null here, and the gestures then
    // do nothing.
    return m_model ? m_model->controller() : nullptr;
}

QRectF FreeCropDrag::pixelRect(QRectF rect, QSizeF size)
{
    return FreeCropGeometry::pixelRect(rect, size);
}

void FreeCropDrag::start(QPointF point, QSizeF size)
{
    SessionController *controller = this->controller();
    if (!controller)
        return;
    const QPointF n = FreeCropGeometry::normalized(point, size);
    const QRectF rect = controller->display().freeCropRect();
    // Handles are hit-tested in pixels, so the normalized point is scaled back up by the overlay's
    // size. No handle found means the drag moves the whole rectangle.
    m_activeHandle = FreeCropGeometry::handleAt(
        QPointF(n.x() * size.width(), n.y() * size.height()), FreeCropGeometry::pixelRect(rect, size));
    m_dragStartPoint = n;
    m_dragStartRect = rect;
    Q_EMIT activeChanged();
}

void FreeCropDrag::moveTo(QPointF point, QSizeF size)
{
    SessionController *controller = this->controller();
    // A move without a started drag is ignored, as after cancel() in the middle of a gesture.
    if (!controller || !m_dragStartPoint || !m_dragStartRect)
        return;
    const QPointF n = FreeCropGeometry::normalized(point, size);
    // The start point is kept as a fraction and scaled by the current size: from 0.25 to 0.5 in an
    // overlay 800 wide is a delta of 200 pixels.
    const QPointF delta(
        (n.x() - m_dragStartPoint->x()) * size.width(), (n.y() - m_dragStartPoint->y()) * size.height());
    const QRectF rect = m_activeHandle ? FreeCropGeometry::resize(*m_dragStartRect, *m_activeHandle, delta, size)
                                       : FreeCropGeometry::move(*m_dragStartRect, delta, size);
    controller->display().updateFreeCropRect(rect);
}

void FreeCropDrag::end()
{
    // Read before cancel(), which clears the start point that isActive() looks at. Without a drag
    // nothing is saved.
    const bool wasActive = isActive();
    // Clears only the gesture's state; the rectangle moveTo wrote to the display stays and is what
    // gets saved.
    cancel();
    SessionController *controller = this->controller();
    if (wasActive && controller)
        runDetached(controller->display().saveFreeCropRect(), "saving the free crop");
}

void FreeCropDrag::cancel()
{
    const bool wasActive = isActive();
    m_activeHandle.reset();
    m_dragStartPoint.reset();
    m_dragStartRect.reset();
    if (wasActive)
        Q_EMIT activeChanged();
}

void FreeCropDrag::reset()
{
    SessionController *controller = this->controller();
    if (!controller)
        return;
    // The rectangle is in fractions of the stage, so 0, 0, 1, 1 covers all of it.
    controller->display().updateFreeCropRect(QRectF(0, 0, 1, 1));
    runDetached(controller->display().saveFreeCropRect(), "resetting the free crop");
}
