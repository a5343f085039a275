// SPDX-License-Identifier: MIT
#include "presentation/widgets/video_frame_scaler.h"

#include <QVideoFrame>

#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>

namespace {

// libyuv names pixels by their order in a little-endian word: its ABGR is R,
// G, B, A in memory, Qt's RGBA8888; its ARGB is Qt's RGB32. Both opaque, so
// premultiplied and straight are the same bytes.
void convertPlanes(const quint8 *y, int yStride, const quint8 *u, int uStride, const quint8 *v, int vStride,
    quint8 *out, int outStride, QSize size, QImage::Format format)
{
    if (format == QImage::Format_RGB32)
        libyuv::I420ToARGB(y, yStride, u, uStride, v, vStride, out, outStride, size.width(), size.height());
    else
        libyuv::I420ToABGR(y, yStride, u, uStride, v, vStride, out, outStride, size.width(), size.height());
}

} // namespace

QImage &VideoFrameScaler::target(QSize size, QImage::Format format)
{
    for (QImage &picture : m_pictures) {
        if (picture.isDetached() && picture.size() == size && picture.format() == format)
            return picture;
    }
    // A free slot, or else the first: whoever still holds its picture keeps it.
    QImage &slot = m_pictures[m_pictures[0].isDetached() || !m_pictures[1].isDetached() ? 0 : 1];
    slot = QImage(size, format);
    return slot;
}

QImage VideoFrameScaler::convert(const QVideoFrame &frame, QSize size, QImage::Format format)
{
    if (size.isEmpty() || !frame.isValid())
        return {};
    QVideoFrame source(frame);
    if (!source.map(QVideoFrame::ReadOnly))
        return {};
    if (source.pixelFormat() != QVideoFrameFormat::Format_YUV420P) {
        // Only the test and odd decoders give anything else: Qt's own
        // conversion is slow but right.
        source.unmap();
        return frame.toImage().scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(format);
    }
    QImage &image = target(size, format);
    const quint8 *y = source.bits(0);
    const quint8 *u = source.bits(1);
    const quint8 *v = source.bits(2);
    int yStride = source.bytesPerLine(0);
    int uStride = source.bytesPerLine(1);
    int vStride = source.bytesPerLine(2);
    const bool enlarges = size.width() > frame.width() && size.height() > frame.height();
    if (enlarges) {
        // Growing: convert the smaller picture and scale its pixels, one
        // filtered pass over 32-bit pixels instead of three planes at the
        // larger size and a conversion of all of them.
        const int sourceStride = frame.width() * 4;
        m_converted.resize(std::size_t(sourceStride) * frame.height());
        convertPlanes(y, yStride, u, uStride, v, vStride, m_converted.data(), sourceStride, frame.size(), format);
        libyuv::ARGBScale(m_converted.data(), sourceStride, frame.width(), frame.height(), image.bits(),
            int(image.bytesPerLine()), size.width(), size.height(), libyuv::kFilterBilinear);
        source.unmap();
        return image;
    }
    if (size != frame.size()) {
        const int width = size.width();
        const int height = size.height();
        const int chromaWidth = (width + 1) / 2;
        const int chromaHeight = (height + 1) / 2;
        m_planes.resize(std::size_t(width) * height + 2 * std::size_t(chromaWidth) * chromaHeight);
        quint8 *scaledY = m_planes.data();
        quint8 *scaledU = scaledY + std::size_t(width) * height;
        quint8 *scaledV = scaledU + std::size_t(chromaWidth) * chromaHeight;
        // Box filtering where the picture shrinks a lot keeps fine detail
        // from shimmering; bilinear is enough otherwise and cheaper.
        const bool shrinksMuch = width * 2 < frame.width() || height * 2 < frame.height();
        libyuv::I420Scale(y, yStride, u, uStride, v, vStride, frame.width(), frame.height(), scaledY, width,
            scaledU, chromaWidth, scaledV, chromaWidth, width, height,
            shrinksMuch ? libyuv::kFilterBox : libyuv::kFilterBilinear);
        y = scaledY;
        u = scaledU;
        v = scaledV;
        yStride = width;
        uStride = vStride = chromaWidth;
    }
    convertPlanes(y, yStride, u, uStride, v, vStride, image.bits(), int(image.bytesPerLine()), size, format);
    source.unmap();
    return image;
}
