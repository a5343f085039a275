// SPDX-License-Identifier: MIT
#include "core/utils/stage_point.h"

#include <cmath>

namespace StagePoint {

QRectF fitRect(QSizeF area, double aspectRatio)
{
    if (area.isEmpty() || !(aspectRatio > 0) || !std::isfinite(aspectRatio))
        return { QPointF(0, 0), area };
    QSizeF size(area.width(), area.width() / aspectRatio);
    if (size.height() > area.height())
        size = QSizeF(area.height() * aspectRatio, area.height());
    return { QPointF((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size };
}

std::optional<QPointF> toPicture(QPointF point, QRectF shown, int quarterTurns, bool mirrored)
{
    if (shown.isEmpty())
        return std::nullopt;
    // 0..1 of the picture as it lies on the stage.
    double u = (point.x() - shown.x()) / shown.width();
    const double v = (point.y() - shown.y()) / shown.height();
    if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1))
        return std::nullopt;
    // The mirror came last, so it is undone first.
    if (mirrored)
        u = 1 - u;
    // Then the turn: a quarter turn clockwise puts the camera's (x, y) at
    // (1 - y, x) on the stage.
    switch (((quarterTurns % 4) + 4) % 4) {
    case 1:
        return QPointF(v, 1 - u);
    case 2:
        return QPointF(1 - u, 1 - v);
    case 3:
        return QPointF(1 - v, u);
    default:
        return QPointF(u, v);
    }
}

} // namespace StagePoint
