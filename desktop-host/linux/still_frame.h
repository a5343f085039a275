// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/gst/gst_ptr.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// What the virtual camera shows while no camera is connected, so a meeting
// app never sees the device stop: the user's fallback picture fitted into
// the frame with black bars, or a waiting picture when there is none or it
// cannot be read.
class StillFrame {
public:
    static QImage picture(const std::optional<QString> &fallbackImagePath, QSize size);
    // The waiting picture: a camera sign on the app's dark background. Drawn
    // with shapes only, since a window-less receiver has no fonts.
    static QImage waiting(QSize size);
    // The picture as one I420 buffer of the same size (BT.601, studio range,
    // as the received pictures are); even sizes only.
    static GstBufferPtr toI420(const QImage &image);
};
