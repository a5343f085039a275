// SPDX-License-Identifier: MIT
#include "presentation/widgets/kestrova_logo_painter.h"

#include "core/theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

// Draws the logo as vector shapes, for the QML item and for icon images alike. Setting a colour to
// a new value emits the shared colorsChanged signal and schedules a repaint, in which paint()
// passes the item's size and colours to the static paintLogo(). appIcon() calls the same function
// on an image of its own, so both show the same drawing and a change to a shape reaches both.
KestrovaLogoPainter::KestrovaLogoPainter(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void KestrovaLogoPainter::setBackground(const QColor &color)
{
    if (color == m_background)
        return;
    m_background = color;
    Q_EMIT colorsChanged();
    update();
}

void KestrovaLogoPainter::setForeground(const QColor &color)
{
    if (color == m_foreground)
        return;
    m_foreground = color;
    Q_EMIT colorsChanged();
    update();
}

void KestrovaLogoPainter::paint(QPainter *painter)
{
    paintLogo(*painter, size(), m_background, m_foreground);
}

void KestrovaLogoPainter::paintLogo(
    QPainter &painter, const QSizeF &size, const QColor &background, const QColor &foreground)
{
    // A 256 × 128 box gives 128 / 512 = 0.25, so the logo fills the left 128 × 128.
    const qreal scale = std::min(size.width(), size.height()) / designSize;
    // An empty box has nothing to draw, and a zero scale would make the transform singular.
    if (scale <= 0)
        return;
    // Paired with restore() at the end, so the caller's transform, pen and brush come back
    // unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);

    // Pen widths are in grid units and scale with the drawing: 14 becomes 3.5 pixels at a scale of
    // 0.25.
    QPen thick(foreground, 14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    QPen thin(foreground, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);

    // Tile.
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(0, 0, 512, 512), 112, 112);

    // No fill from here on, so the tile shows through the outlines.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(thick);
    // Monitor, neck and foot.
    painter.drawRoundedRect(QRectF(QPointF(70, 118), QPointF(442, 368)), 28, 28);
    painter.drawLine(QPointF(256, 368), QPointF(256, 410));
    painter.drawLine(QPointF(205, 430), QPointF(307, 430));
    // Phone standing in the monitor, with its lens.
    painter.drawRoundedRect(QRectF(QPointF(205, 158), QPointF(307, 335)), 23, 23);
    painter.drawEllipse(QPointF(256, 244), 34, 34);

    painter.setPen(thin);
    painter.drawLine(QPointF(245, 175), QPointF(267, 175));
    painter.drawEllipse(QPointF(256, 244), 10, 10);

    // Wireless lead and signal waves on the right.
    QPainterPath wireless(QPointF(307, 205));
    wireless.lineTo(323, 205);
    wireless.cubicTo(333, 205, 340, 198, 340, 188);
    wireless.lineTo(340, 186);
    painter.drawPath(wireless);
    QPainterPath waves;
    // Each moveTo() starts a new arc; without it the three waves would be joined by lines.
    waves.moveTo(326, 169);
    waves.cubicTo(340, 155, 362, 155, 376, 169);
    waves.moveTo(333, 181);
    waves.cubicTo(343, 171, 359, 171, 369, 181);
    waves.moveTo(342, 193);
    waves.cubicTo(347, 188, 355, 188, 360, 193);
    painter.drawPath(waves);

    // Cable lead and USB symbol on the left.
    QPainterPath cable(QPointF(205, 300));
    cable.lineTo(189, 300);
    cable.cubicTo(179, 300, 172, 307, 172, 317);
    cable.lineTo(172, 319);
    painter.drawPath(cable);
    painter.drawLine(QPointF(172, 319), QPointF(172, 295));
    painter.drawLine(QPointF(172, 295), QPointF(161, 306));
    painter.drawLine(QPointF(172, 295), QPointF(183, 306));
    painter.drawLine(QPointF(172, 295), QPointF(172, 277));
    painter.drawLine(QPointF(172, 277), QPointF(164, 285));
    painter.drawLine(QPointF(172, 277), QPointF(180, 285));
    painter.drawEllipse(QPointF(172, 328), 5, 5);

    // Signal dot, filled.
    painter.setPen(Qt::NoPen);
    painter.setBrush(foreground);
    painter.drawEllipse(QPointF(351, 204), 4, 4);

    painter.restore();
}

QImage KestrovaLogoPainter::appIcon(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the tile's rounded corners leave some unpainted.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const AppColorScheme scheme = AppTheme::getTheme(std::nullopt).colorScheme();
    paintLogo(painter, QSizeF(side, side), scheme.primary, scheme.onPrimary);
    return image;
}
