// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/crop_mode.h"

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

// Everything the app has told the host about the picture the virtual camera
// shows: the receiver's turn, mirror and framing as the user set them, the
// selected quality's size and rate, and the picture for when no camera is
// connected.
struct VirtualCameraPicture {
    // Clockwise, 0..359; only whole quarter turns change the picture, as on
    // the receiver's stage.
    int rotation = 0;
    bool mirror = false;
    CropMode cropMode = CropMode::fit;
    // The pan position (each axis -1..1) and the free-crop rectangle (left,
    // top, right, bottom in fractions of the frame), both of the picture as
    // shown, after the turn and the mirror.
    QPointF cropPosition;
    QRectF freeCropRect { QPointF(0, 0), QPointF(1, 1) };
    QSize size { 1920, 1080 };
    int frameRate = 30;
    std::optional<QString> fallbackImagePath;

    bool operator==(const VirtualCameraPicture &) const = default;
};
