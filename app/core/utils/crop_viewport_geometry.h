// SPDX-License-Identifier: MIT
#pragma once

#include <QPointF>
#include <QSizeF>

// Where a picture sits when it covers a viewport (fill framing): its laid-out
// size and the position of its top-left corner, from an alignment in -1..1 on
// each axis. Recomputed on every layout from three numbers and the viewport.
class CropViewportGeometry {
public:
    // An unusable viewport or aspect ratio gives the identity geometry: the
    // picture fills the viewport without overflow.
    static CropViewportGeometry cover(QPointF alignment, QSizeF viewportSize, double aspectRatio);

    QSizeF viewportSize() const { return m_viewportSize; }
    QSizeF contentSize() const { return m_contentSize; }
    // 0 or negative on each axis.
    QPointF offset() const { return m_offset; }
    double horizontalOverflow() const { return m_contentSize.width() - m_viewportSize.width(); }
    double verticalOverflow() const { return m_contentSize.height() - m_viewportSize.height(); }

    // The alignment after the user dragged the picture by `delta` pixels: the
    // picture follows the pointer until an end reaches the viewport's edge;
    // an axis without overflow returns to the centre.
    QPointF alignmentAfterPan(QPointF alignment, QPointF delta) const;

private:
    CropViewportGeometry(QSizeF viewportSize, QSizeF contentSize, QPointF offset)
        : m_viewportSize(viewportSize), m_contentSize(contentSize), m_offset(offset)
    {
    }

    QSizeF m_viewportSize;
    QSizeF m_contentSize;
    QPointF m_offset;
};
