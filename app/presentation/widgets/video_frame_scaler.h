// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QSize>

#include <vector>

class QVideoFrame;

// Turns a decoded frame into an RGBA picture of exactly the size it is shown
// at, on the CPU with libyuv's SIMD code. Where the GPU is a software
// rasteriser, this is far cheaper than uploading the full frame and letting a
// colour-conversion shader run on every pixel: one pass scales the YUV planes
// (1.5 bytes a pixel), one converts, and the texture is already screen-sized.
class VideoFrameScaler {
public:
    // A null image when the frame cannot be read or `size` is empty.
    QImage toRgba(const QVideoFrame &frame, QSize size);

private:
    std::vector<quint8> m_planes; // the scaled YUV planes, kept between frames
};
