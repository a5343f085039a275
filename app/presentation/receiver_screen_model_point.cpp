// SPDX-License-Identifier: MIT
#include "presentation/receiver_screen_model.h"

#include "application/session_controller.h"
#include "core/utils/stage_point.h"

// Converts a point in the view into a point in the picture: the crop mode picks the rectangle the
// picture covers or fits, and StagePoint applies turns and mirroring. No point found gives an
// invalid QVariant, undefined in QML.
QVariant ReceiverScreenModel::cameraPointAt(QPointF point, QSizeF size) const
{
    // The picture's rectangle as VideoDisplay.qml lays it out.
    const QString mode = cropMode();
    const bool framed = mode == QLatin1String("fill") || mode == QLatin1String("free");
    const QRectF shown = framed ? coverRect(size, cropPosition(), pictureAspectRatio())
                                : StagePoint::fitRect(size, pictureAspectRatio());
    const std::optional<QPointF> found = StagePoint::toPicture(point, shown, quarterTurns(), mirrorPreview());
    return found ? QVariant(*found) : QVariant();
}
