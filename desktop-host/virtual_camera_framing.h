// SPDX-License-Identifier: MIT
#pragma once

#include "virtual_camera_picture.h"

#include <QRect>
#include <QSize>

// How one received picture becomes a frame of the virtual camera: turned by
// whole quarter turns, then mirrored left to right (as the stage does it),
// then cut to the part the framing shows. What is cut is then scaled into
// the frame with black bars where the aspect ratios differ, so fit shows the
// whole picture, fill covers the frame at the pan position, and free crop
// shows exactly the rectangle the user chose.
struct VirtualCameraFraming {
    int quarterTurns = 0; // clockwise, 0..3
    bool mirror = false;
    // In pixels of the turned and mirrored picture; even edges, since the
    // chroma planes of 4:2:0 pictures cannot be cut between two pixels.
    QRect crop;

    // `source` is the received picture's size before the turn.
    static VirtualCameraFraming of(QSize source, const VirtualCameraPicture &picture);

    bool operator==(const VirtualCameraFraming &) const = default;
};
