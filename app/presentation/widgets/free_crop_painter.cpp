// SPDX-License-Identifier: MIT
#include "free_crop_painter.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRectangleNode>
#include <QSGTexture>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// These counts fix the order of the overlay's children: veil, outline, dots. updatePaintNode()
// creates and later walks them in that order.
constexpr int kVeilParts = 4;
constexpr int kOutlineParts = 4;
constexpr int kDots = 4;
// In item units, not device pixels; the dot image alone is sized by the pixel ratio.
constexpr qreal kOutlineWidth = 2;
constexpr qreal kDotRadius = 6;

// Veil, outline and dots, drawn in that order, and the dot texture they
// share. Members go before the base class deletes the child nodes; the image
// nodes do not own the texture.
class OverlayNode : public QSGNode {
public:
    std::unique_ptr<QSGTexture> dot;
    qreal devicePixelRatio = 0;
};

QImage dotImage(qreal devicePixelRatio)
{
    // Rounded up so the circle is not cut off: a ratio of 1.5 gives 18 pixels, 1.1 gives 14 rather
    // than 13.2.
    const int pixels = int(std::ceil(2 * kDotRadius * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter starts, so the circle below can be drawn in item units at any ratio.
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(kDotRadius, kDotRadius), kDotRadius, kDotRadius);
    return image;
}

} // namespace

FreeCropPainter::FreeCropPainter(QQuickItem *parent) : QQuickItem(parent)
{
    // Without this flag Qt Quick does not call updatePaintNode().
    setFlag(ItemHasContents, true);
}

void FreeCropPainter::setCropRect(const QRectF &rect)
{
    if (rect == m_cropRect)
        return;
    m_cropRect = rect;
    update();
    Q_EMIT cropRectChanged();
}

void FreeCropPainter::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The veil depends on the size alone; a move is handled by the item's transform.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

// Builds the node tree once and afterwards only moves its parts. Qt calls it during
// synchronisation, with the GUI thread blocked, so reading m_cropRect needs no lock.
QSGNode *FreeCropPainter::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    if (!window() || width() <= 0 || height() <= 0) {
        // Returning null hands nothing back to the scene graph, so the old tree has to be deleted
        // here.
        delete old;
        return nullptr;
    }
    // The cast holds because this method returns no other node type.
    auto *overlay = static_cast<OverlayNode *>(old);
    if (!overlay) {
        overlay = new OverlayNode;
        for (int part = 0; part < kVeilParts; ++part) {
            QSGRectangleNode *veil = window()->createRectangleNode();
            veil->setColor(QColor::fromRgbF(0, 0, 0, 0.42f));
            overlay->appendChildNode(veil);
        }
        for (int part = 0; part < kOutlineParts; ++part) {
            QSGRectangleNode *line = window()->createRectangleNode();
            line->setColor(Qt::white);
            overlay->appendChildNode(line);
        }
        for (int dot = 0; dot < kDots; ++dot)
            overlay->appendChildNode(window()->createImageNode());
    }
    const qreal ratio = window()->effectiveDevicePixelRatio();
    // Made on first use and again when the window's pixel ratio changes, for instance on another
    // screen; a drag reuses it.
    if (!overlay->dot || ratio != overlay->devicePixelRatio) {
        overlay->dot.reset(window()->createTextureFromImage(dotImage(ratio)));
        overlay->devicePixelRatio = ratio;
    }

    // The veil leaves the crop rectangle clear: a band above and below it
    // across the whole width, and one on either side of it in between.
    const QRectF all(0, 0, width(), height());
    // Clipped to the item so that no band gets a negative size. A crop wholly outside becomes
    // null: top and bottom are then 0, and the lower band veils the whole item.
    const QRectF crop = m_cropRect.normalized().intersected(all);
    const qreal top = crop.isNull() ? 0 : crop.top();
    const qreal bottom = crop.isNull() ? 0 : crop.bottom();
    // For a 100 × 80 item and a crop at (20, 10) of 50 × 40: 100 × 10 above, 100 × 30 below, 20 ×
    // 40 on the left and 30 × 40 on the right. The bands do not overlap, which would darken the
    // veil twice.
    const QRectF veil[kVeilParts] = { { 0, 0, all.width(), top }, { 0, bottom, all.width(), all.height() - bottom },
        { 0, top, crop.left(), crop.height() }, { crop.right(), top, all.width() - crop.right(), crop.height() } };
    // A two-pixel outline centred on the rectangle's edges, as a pen draws it.
    const QRectF edge = m_cropRect.normalized();
    // An edge at x = 10 gets a line from 9 to 11. The lines use the unclipped rectangle and run
    // one unit past each end, which closes the corners.
    const qreal half = kOutlineWidth / 2;
    const QRectF outline[kOutlineParts]
        = { { edge.left() - half, edge.top() - half, edge.width() + kOutlineWidth, kOutlineWidth },
              { edge.left() - half, edge.bottom() - half, edge.width() + kOutlineWidth, kOutlineWidth },
              { edge.left() - half, edge.top() - half, kOutlineWidth, edge.height() + kOutlineWidth },
              { edge.right() - half, edge.top() - half, kOutlineWidth, edge.height() + kOutlineWidth } };
    const QPointF corners[kDots] = { edge.topLeft(), edge.topRight(), edge.bottomLeft(), edge.bottomRight() };

    QSGNode *child = overlay->firstChild();
    for (const QRectF &part : veil) {
        // A band without area is set to an empty rectangle, which clears what it showed before.
        static_cast<QSGRectangleNode *>(child)->setRect(part.width() > 0 && part.height() > 0 ? part : QRectF());
        child = child->nextSibling();
    }
    for (const QRectF &part : outline) {
        static_cast<QSGRectangleNode *>(child)->setRect(part);
        child = child->nextSibling();
    }
    const QSizeF dotSize(2 * kDotRadius, 2 * kDotRadius);
    for (const QPointF &corner : corners) {
        auto *dot = static_cast<QSGImageNode *>(child);
        // Set on each pass, since the texture may just have been replaced and the node would keep
        // a pointer to the deleted one.
        dot->setTexture(overlay->dot.get());
        dot->setFiltering(QSGTexture::Linear);
        dot->setRect(QRectF(corner - QPointF(kDotRadius, kDotRadius), dotSize));
        child = child->nextSibling();
    }
    return overlay;
}
