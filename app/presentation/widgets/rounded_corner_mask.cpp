// SPDX-License-Identifier: MIT
#include "rounded_corner_mask.h"

#include <QPainter>
#include <QPainterPath>

RoundedCornerMask::RoundedCornerMask(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void RoundedCornerMask::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    update();
    Q_EMIT appearanceChanged();
}

void RoundedCornerMask::setOutside(const QColor &color)
{
    if (color == m_outside)
        return;
    m_outside = color;
    update();
    Q_EMIT appearanceChanged();
}

void RoundedCornerMask::setBorderColor(const QColor &color)
{
    if (color == m_borderColor)
        return;
    m_borderColor = color;
    update();
    Q_EMIT appearanceChanged();
}

void RoundedCornerMask::paint(QPainter *painter)
{
    const QRectF area(0, 0, width(), height());
    QPainterPath inside;
    inside.addRoundedRect(area, m_radius, m_radius);
    QPainterPath outside;
    outside.addRect(area);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->fillPath(outside.subtracted(inside), m_outside);
    if (m_borderColor.alpha() > 0) {
        painter->setPen(QPen(m_borderColor, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }
}
