// SPDX-License-Identifier: MIT
#include "core/utils/crop_viewport_geometry.h"

#include <algorithm>
#include <cmath>

CropViewportGeometry CropViewportGeometry::cover(QPointF alignment, QSizeF viewportSize, double aspectRatio)
{
    const double width = viewportSize.width();
    const double height = viewportSize.height();
    if (!(width > 0) || !(height > 0) || !std::isfinite(aspectRatio) || !(aspectRatio > 0))
        return { viewportSize, viewportSize, QPointF(0, 0) };

    const double viewportRatio = width / height;
    // Equal ratios take the second branch: no overflow at all.
    const QSizeF content
        = aspectRatio > viewportRatio ? QSizeF(aspectRatio * height, height) : QSizeF(width, width / aspectRatio);
    const double ax = std::clamp(alignment.x(), -1.0, 1.0);
    const double ay = std::clamp(alignment.y(), -1.0, 1.0);
    const QPointF offset(-(content.width() - width) * (ax + 1) / 2, -(content.height() - height) * (ay + 1) / 2);
    return { viewportSize, content, offset };
}

QPointF CropViewportGeometry::alignmentAfterPan(QPointF alignment, QPointF delta) const
{
    const double horizontal = horizontalOverflow();
    const double vertical = verticalOverflow();
    const double x = horizontal > 0 ? alignment.x() - delta.x() * 2 / horizontal : 0.0;
    const double y = vertical > 0 ? alignment.y() - delta.y() * 2 / vertical : 0.0;
    return { std::clamp(x, -1.0, 1.0), std::clamp(y, -1.0, 1.0) };
}
