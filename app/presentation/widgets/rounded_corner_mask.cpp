// SPDX-License-Identifier: MIT
#include "rounded_corner_mask.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The corners and the one texture they share. Members go before the base
// class deletes the child nodes; the image nodes do not own the texture.
class CornersNode : public QSGNode {
public:
    std::unique_ptr<QSGTexture> texture;
    // The capped radius and the pixel ratio the texture was painted for; updatePaintNode compares
    // them with the current ones to decide whether to paint it again.
    qreal radius = 0;
    qreal devicePixelRatio = 0;
};

// The four corners of a `side` × `side` rounded rectangle whose radius is
// half its side, in `outside` with a `border` outline: the texture the
// corners are cut from.
QImage cornerImage(qreal side, qreal devicePixelRatio, const QColor &outside, const QColor &border)
{
    // Rounded up so that a fractional size still fits: a side of 25 at ratio 1.25 is 31.25, which
    // takes 32 pixels.
    const int pixels = int(std::ceil(side * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // From here on the painter works in logical units, which is why the drawing below uses `side`
    // and not `pixels`.
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF area(0, 0, side, side);
    const qreal radius = side / 2;
    QPainterPath inside;
    inside.addRoundedRect(area, radius, radius);
    QPainterPath whole;
    whole.addRect(area);
    // The square minus the rounded shape leaves just the four corner pieces; the middle stays
    // transparent.
    painter.fillPath(whole.subtracted(inside), outside);
    if (border.alpha() > 0) {
        painter.setPen(QPen(border, 1));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the pen's width, so the whole line lands inside the image: with a side of
        // 48 its centre runs from 0.5 to 47.5 and its ink from 0 to 48.
        painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    return image;
}

} // namespace

RoundedCornerMask::RoundedCornerMask(QQuickItem *parent) : QQuickItem(parent)
{
    // Without this flag the scene graph does not call updatePaintNode, and nothing would be drawn.
    setFlag(ItemHasContents, true);
}

void RoundedCornerMask::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    appearanceChange();
}

void RoundedCornerMask::setOutside(const QColor &color)
{
    if (color == m_outside)
        return;
    m_outside = color;
    appearanceChange();
}

void RoundedCornerMask::setBorderColor(const QColor &color)
{
    if (color == m_borderColor)
        return;
    m_borderColor = color;
    appearanceChange();
}

// The shared end of the three setters. The flag is what tells updatePaintNode about a new colour,
// which its comparison of radius and ratio cannot notice.
void RoundedCornerMask::appearanceChange()
{
    m_appearanceChanged = true;
    update();
    Q_EMIT appearanceChanged();
}

// A resize moves the corners, so they must be placed again. A plain move needs no update, because
// their rectangles are in the item's own coordinates.
void RoundedCornerMask::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode *RoundedCornerMask::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    // Capped at half of each side so that neighbouring corners never overlap: a radius of 24 on a
    // 100 × 30 item becomes 15.
    const qreal radius = std::min({ m_radius, width() / 2, height() / 2 });
    if (radius <= 0 || !window()) {
        // The texture goes with the node, so a later call starts from null and builds both again.
        delete old;
        return nullptr;
    }
    auto *corners = static_cast<CornersNode *>(old);
    if (!corners) {
        corners = new CornersNode;
        // Appended once and later walked in this same order, which must match `places` and
        // `quarters`: top left, top right, bottom left, bottom right.
        for (int corner = 0; corner < 4; ++corner)
            corners->appendChildNode(window()->createImageNode());
    }
    const qreal ratio = window()->effectiveDevicePixelRatio();
    if (m_appearanceChanged || !corners->texture || radius != corners->radius || ratio != corners->devicePixelRatio) {
        // This frees the old texture while the image nodes still point to it, so the loop below
        // has to run before this function returns.
        corners->texture.reset(
            window()->createTextureFromImage(cornerImage(2 * radius, ratio, m_outside, m_borderColor)));
        corners->radius = radius;
        corners->devicePixelRatio = ratio;
        m_appearanceChanged = false;
    }

    // Each corner square shows the matching quarter of the texture.
    const qreal source = radius * ratio;
    const QPointF places[4]
        = { { 0, 0 }, { width() - radius, 0 }, { 0, height() - radius }, { width() - radius, height() - radius } };
    // In texture pixels, whereas `places` is in item units: radius 24 at ratio 2 gives a 96-pixel
    // texture, cut at 48.
    const QPointF quarters[4] = { { 0, 0 }, { source, 0 }, { 0, source }, { source, source } };
    QSGNode *child = corners->firstChild();
    for (int corner = 0; corner < 4; ++corner, child = child->nextSibling()) {
        auto *image = static_cast<QSGImageNode *>(child);
        image->setTexture(corners->texture.get());
        image->setFiltering(QSGTexture::Linear);
        image->setSourceRect(QRectF(quarters[corner], QSizeF(source, source)));
        image->setRect(QRectF(places[corner], QSizeF(radius, radius)));
    }
    return corners;
}
