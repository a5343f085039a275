// SPDX-License-Identifier: MIT
#include "core/utils/free_crop_geometry.h"

#include <QLineF>

#include <algorithm>

namespace {

// std::clamp is undefined when the bounds cross, which a stored rectangle
// below the minimum size can cause; the lower bound wins then, as the edges
// it protects come first.
double clampTo(double value, double low, double high)
{
    // Applying the upper bound first lets the lower one win. With value 0.02, low 0 and high
    // -0.03, min gives -0.03 and max then gives 0.
    return std::max(low, std::min(value, high));
}

} // namespace

QRectF FreeCropGeometry::pixelRect(const QRectF &fractions, QSizeF size)
{
    return { fractions.left() * size.width(), fractions.top() * size.height(), fractions.width() * size.width(),
        fractions.height() * size.height() };
}

QPointF FreeCropGeometry::normalized(QPointF point, QSizeF size)
{
    // An overlay without width or height yields 0 on that axis instead of a division by zero.
    const double x = size.width() > 0 ? point.x() / size.width() : 0.0;
    const double y = size.height() > 0 ? point.y() / size.height() : 0.0;
    return { clampTo(x, 0, 1), clampTo(y, 0, 1) };
}

std::optional<FreeCropGeometry::Handle> FreeCropGeometry::handleAt(QPointF point, const QRectF &pixelRect)
{
    const std::pair<Handle, QPointF> corners[] = {
        { Handle::topLeft, pixelRect.topLeft() },
        { Handle::topRight, pixelRect.topRight() },
        { Handle::bottomLeft, pixelRect.bottomLeft() },
        { Handle::bottomRight, pixelRect.bottomRight() },
    };
    for (const auto &[handle, corner] : corners) {
        // The reach is a circle around the corner. On a small rectangle several corners can be in
        // reach at once, and the first in the table wins, so its order matters.
        if (QLineF(point, corner).length() <= handleReach)
            return handle;
    }
    return std::nullopt;
}

QRectF FreeCropGeometry::resize(const QRectF &rect, Handle handle, QPointF delta, QSizeF size)
{
    // Pixels become fractions here: 40 pixels in an overlay 400 wide are 0.1.
    const double dx = size.width() > 0 ? delta.x() / size.width() : 0.0;
    const double dy = size.height() > 0 ? delta.y() / size.height() : 0.0;
    double left = rect.left();
    double top = rect.top();
    double right = rect.right();
    double bottom = rect.bottom();
    const bool leftEdge = handle == Handle::topLeft || handle == Handle::bottomLeft;
    const bool topEdge = handle == Handle::topLeft || handle == Handle::topRight;
    // The opposite edge stays put and bounds the moving one. With right at 0.5, a left edge at 0.4
    // dragged by 0.1 stops at 0.42, not 0.5.
    if (leftEdge)
        left = clampTo(left + dx, 0, right - minimumExtent);
    else
        right = clampTo(right + dx, left + minimumExtent, 1);
    if (topEdge)
        top = clampTo(top + dy, 0, bottom - minimumExtent);
    else
        bottom = clampTo(bottom + dy, top + minimumExtent, 1);
    // The two-point constructor takes corners; the four-number one would read right and bottom as
    // width and height.
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QRectF FreeCropGeometry::move(const QRectF &rect, QPointF delta, QSizeF size)
{
    const double width = rect.width();
    const double height = rect.height();
    const double dx = size.width() > 0 ? delta.x() / size.width() : 0.0;
    const double dy = size.height() > 0 ? delta.y() / size.height() : 0.0;
    // Only the position is clamped, so the size survives the move: width 0.3 at left 0.6, dragged
    // by 0.2, stops at 0.7.
    const double left = clampTo(rect.left() + dx, 0, 1 - width);
    const double top = clampTo(rect.top() + dy, 0, 1 - height);
    return { left, top, width, height };
}
