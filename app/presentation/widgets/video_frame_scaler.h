// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QSize>

#include <array>
#include <vector>

class QVideoFrame;

// Turns a decoded frame into a picture of exactly the size it is shown at, on
// the CPU with libyuv's SIMD code. Where the GPU is a software rasteriser,
// this is far cheaper than uploading the full frame and letting a
// colour-conversion shader run on every pixel: shrinking, one pass scales the
// YUV planes (1.5 bytes a pixel) and one converts the fewer pixels; growing,
// one converts the fewer pixels and one scales them. Either way the texture
// is already screen-sized.
class VideoFrameScaler {
public:
    // `format`: Format_RGBA8888_Premultiplied for an OpenGL upload, or
    // Format_RGB32, which the software renderer's pixmaps take as they are
    // (any other would be converted again, a second full pass per frame).
    // A null image when the frame cannot be read or `size` is empty.
    QImage convert(const QVideoFrame &frame, QSize size, QImage::Format format);

private:
    QImage &target(QSize size, QImage::Format format);

    std::vector<quint8> m_planes; // the scaled YUV planes, kept between frames
    std::vector<quint8> m_converted; // a growing frame, converted at its own size
    // The pictures handed out, written again once the scene has let go of
    // them: a new one each frame would come as fresh pages from the kernel,
    // and faulting in 8 MB at 1080p costs as much as the conversion itself.
    std::array<QImage, 2> m_pictures;
};
