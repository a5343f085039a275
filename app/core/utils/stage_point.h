// SPDX-License-Identifier: MIT
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// A point of the stage traced back to the picture as the camera made it. The
// stage turns the picture by quarter turns clockwise, then mirrors it left to
// right on the screen, then lays it out at `shown` (fitted inside the stage,
// or covering it at the pan position, with a free crop drawn on top).
namespace StagePoint {

// Where a picture of `aspectRatio` (after its turn) lies when fitted whole,
// centred, into `area`.
QRectF fitRect(QSizeF area, double aspectRatio);

// `point` on the stage, as 0..1 of the camera's own picture from its left and
// top edges; none off the picture (the bars beside a fitted picture).
std::optional<QPointF> toPicture(QPointF point, QRectF shown, int quarterTurns, bool mirrored);

} // namespace StagePoint
