// SPDX-License-Identifier: MIT
#include "presentation/free_crop_drag.h"

#include "application/session_controller.h"
#include "core/utils/run_detached.h"

FreeCropDrag::FreeCropDrag(QObject *parent) : QObject(parent)
{
}

void FreeCropDrag::setController(SessionController *controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    Q_EMIT controllerChanged();
}

QRectF FreeCropDrag::pixelRect(QSizeF size) const
{
    return m_controller ? FreeCropGeometry::pixelRect(m_controller->freeCropRect(), size) : QRectF();
}

void FreeCropDrag::start(QPointF point, QSizeF size)
{
    if (!m_controller)
        return;
    const QPointF n = FreeCropGeometry::normalized(point, size);
    m_activeHandle = FreeCropGeometry::handleAt(QPointF(n.x() * size.width(), n.y() * size.height()), pixelRect(size));
    m_dragStartPoint = n;
    m_dragStartRect = m_controller->freeCropRect();
    Q_EMIT activeChanged();
}

void FreeCropDrag::moveTo(QPointF point, QSizeF size)
{
    if (!m_controller || !m_dragStartPoint || !m_dragStartRect)
        return;
    const QPointF n = FreeCropGeometry::normalized(point, size);
    const QPointF delta(
        (n.x() - m_dragStartPoint->x()) * size.width(), (n.y() - m_dragStartPoint->y()) * size.height());
    const QRectF rect = m_activeHandle ? FreeCropGeometry::resize(*m_dragStartRect, *m_activeHandle, delta, size)
                                       : FreeCropGeometry::move(*m_dragStartRect, delta, size);
    m_controller->updateFreeCropRect(rect);
}

void FreeCropDrag::end()
{
    const bool wasActive = isActive();
    cancel();
    if (wasActive && m_controller)
        runDetached(m_controller->saveFreeCropRect(), "saving the free crop");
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
    if (!m_controller)
        return;
    m_controller->updateFreeCropRect(QRectF(0, 0, 1, 1));
    runDetached(m_controller->saveFreeCropRect(), "resetting the free crop");
}
