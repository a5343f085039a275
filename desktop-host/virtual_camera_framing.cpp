// SPDX-License-Identifier: MIT
#include "virtual_camera_framing.h"

#include "core/utils/crop_viewport_geometry.h"

#include <QRectF>

#include <algorithm>
#include <cmath>

namespace {

int evenFloor(double value)
{
    return int(std::floor(value / 2)) * 2;
}

int evenCeil(double value)
{
    return int(std::ceil(value / 2)) * 2;
}

} // namespace

VirtualCameraFraming VirtualCameraFraming::of(QSize source, const VirtualCameraPicture &picture)
{
    VirtualCameraFraming framing;
    framing.quarterTurns = ((picture.rotation % 360 + 360) % 360) / 90;
    framing.mirror = picture.mirror;
    const QSize turned = framing.quarterTurns % 2 ? source.transposed() : source;
    framing.crop = QRect(QPoint(0, 0), turned);
    if (picture.cropMode == CropMode::fit || turned.isEmpty() || picture.size.isEmpty())
        return framing;

    // The frame is the stage: the picture covers it at the pan position, and
    // in free crop the rectangle picks a part of that stage.
    const QSizeF frame(picture.size);
    const CropViewportGeometry geometry
        = CropViewportGeometry::cover(picture.cropPosition, frame, double(turned.width()) / turned.height());
    QRectF shown(QPointF(0, 0), frame);
    if (picture.cropMode == CropMode::free) {
        const QRectF &r = picture.freeCropRect;
        const QRectF chosen(r.left() * frame.width(), r.top() * frame.height(), r.width() * frame.width(),
            r.height() * frame.height());
        // An empty rectangle (the setter allows one) would show nothing at
        // all; the whole stage is the useful reading.
        if (chosen.width() >= 1 && chosen.height() >= 1)
            shown = chosen;
    }
    const double scale = geometry.contentSize().width() / turned.width();
    const QRectF inPicture = shown.translated(-geometry.offset());
    const double left = std::clamp(inPicture.left() / scale, 0.0, double(turned.width()));
    const double top = std::clamp(inPicture.top() / scale, 0.0, double(turned.height()));
    const double right = std::clamp(inPicture.right() / scale, left, double(turned.width()));
    const double bottom = std::clamp(inPicture.bottom() / scale, top, double(turned.height()));
    QRect crop(QPoint(evenFloor(left), evenFloor(top)), QPoint(evenCeil(right) - 1, evenCeil(bottom) - 1));
    crop = crop.intersected(QRect(QPoint(0, 0), turned));
    if (crop.width() >= 2 && crop.height() >= 2)
        framing.crop = crop;
    return framing;
}
