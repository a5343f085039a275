// SPDX-License-Identifier: MIT
#include "free_crop_painter.h"

#include <QPainter>

FreeCropPainter::FreeCropPainter(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void FreeCropPainter::setCropRect(const QRectF &rect)
{
    if (rect == m_cropRect)
        return;
    m_cropRect = rect;
    update();
    Q_EMIT cropRectChanged();
}

void FreeCropPainter::paint(QPainter *painter)
{
    // The veil is painted and then cleared inside the rectangle, so the
    // picture shows through it untouched.
    painter->fillRect(QRectF(0, 0, width(), height()), QColor::fromRgbF(0, 0, 0, 0.42f));
    painter->setCompositionMode(QPainter::CompositionMode_Clear);
    painter->fillRect(m_cropRect, Qt::transparent);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);

    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(Qt::white, 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(m_cropRect);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::white);
    for (const QPointF &corner :
        { m_cropRect.topLeft(), m_cropRect.topRight(), m_cropRect.bottomLeft(), m_cropRect.bottomRight() })
        painter->drawEllipse(corner, 6, 6);
}
