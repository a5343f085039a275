// SPDX-License-Identifier: MIT
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// The arithmetic of the free-crop overlay. Rectangles in fractions are held
// as QRectF whose left/top/right/bottom are the fractions themselves; pixel
// rectangles and points are in the overlay's logical pixels.
class FreeCropGeometry {
public:
    // In the order corners are tested when a drag starts.
    enum class Handle { topLeft, topRight, bottomLeft, bottomRight };

    // A corner grabs the pointer within this distance.
    static constexpr double handleReach = 18;
    // The rectangle never becomes narrower or lower than this fraction.
    static constexpr double minimumExtent = 0.08;

    // The pixel rectangle of a fraction rectangle in an overlay of `size`.
    static QRectF pixelRect(const QRectF &fractions, QSizeF size);
    // A pointer position in fractions of the overlay, clamped to its edges.
    static QPointF normalized(QPointF point, QSizeF size);
    // The first corner within reach, or none: the drag then moves the rectangle.
    static std::optional<Handle> handleAt(QPointF point, const QRectF &pixelRect);
    // The rectangle with the dragged corner's two edges moved by `delta` pixels.
    static QRectF resize(const QRectF &rect, Handle handle, QPointF delta, QSizeF size);
    // The rectangle moved by `delta` pixels, kept inside the overlay.
    static QRectF move(const QRectF &rect, QPointF delta, QSizeF size);
};
