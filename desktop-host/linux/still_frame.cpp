// SPDX-License-Identifier: MIT
#include "still_frame.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

// Makes the picture shown when no live one comes, and turns it into a raw video buffer. picture()
// fits the user's image into the frame, or falls back to the drawing from waiting() when there is
// no path or the file cannot be read. toI420() then converts either one to the planar format,
// ready to be pushed again and again.
QImage StillFrame::picture(const std::optional<QString> &fallbackImagePath, QSize size)
{
    if (fallbackImagePath) {
        QImageReader reader(*fallbackImagePath);
        // Applies the orientation stored in the file, so phone photos stand upright.
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (!image.isNull()) {
            QImage frame(size, QImage::Format_RGB32);
            frame.fill(Qt::black);
            // Fitted whole, with black bars: a square image in 1280x720 becomes 720x720, drawn at
            // x 280, y 0.
            const QImage scaled = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            QPainter painter(&frame);
            painter.drawImage(
                QPoint((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2), scaled);
            return frame;
        }
    }
    return waiting(size);
}

QImage StillFrame::waiting(QSize size)
{
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(QColor(0x10, 0x14, 0x1c));
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    // Everything is drawn in units of a twelfth of the shorter side, so the sign scales with the
    // frame: at 1280x720 a unit is 60 pixels and the sign spans x 508 to 772, centred on 640.
    const double unit = std::min(size.width(), size.height()) / 12.0;
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    // A camera body with its lens, in the muted grey of a waiting screen.
    const QColor sign(0x5b, 0x64, 0x75);
    QPainterPath body;
    body.addRoundedRect(QRectF(centre.x() - 2.2 * unit, centre.y() - 1.4 * unit, 3.4 * unit, 2.8 * unit),
        0.4 * unit, 0.4 * unit);
    QPainterPath finder;
    finder.moveTo(centre.x() + 1.2 * unit, centre.y() - 0.5 * unit);
    finder.lineTo(centre.x() + 2.2 * unit, centre.y() - 1.1 * unit);
    finder.lineTo(centre.x() + 2.2 * unit, centre.y() + 1.1 * unit);
    finder.lineTo(centre.x() + 1.2 * unit, centre.y() + 0.5 * unit);
    finder.closeSubpath();
    // United first, so no seam shows where the two shapes meet.
    painter.fillPath(body.united(finder), sign);
    // The background colour makes the lens look like a hole in the body.
    painter.setBrush(QColor(0x10, 0x14, 0x1c));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(centre.x() - 0.5 * unit, centre.y()), 0.7 * unit, 0.7 * unit);
    return frame;
}

GstBufferPtr StillFrame::toI420(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    // An odd last column or row is dropped, since each chroma sample covers two pixels both ways:
    // 641 becomes 640.
    const int width = rgb.width() & ~1;
    const int height = rgb.height() & ~1;
    const gsize lumaSize = gsize(width) * height;
    const gsize chromaSize = lumaSize / 4;
    // One luma plane, then two of a quarter its size: 1280x720 takes 921600 + 2 * 230400 bytes.
    auto buffer = GstBufferPtr::adopt(gst_buffer_new_allocate(nullptr, lumaSize + 2 * chromaSize, nullptr));
    GstMapInfo map;
    if (!buffer || !gst_buffer_map(buffer.get(), &map, GST_MAP_WRITE))
        return {};
    quint8 *luma = map.data;
    quint8 *cb = luma + lumaSize;
    quint8 *cr = cb + chromaSize;
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            // Integer BT.601 in video range: black gives 16 and white 235.
            luma[y * width + x] = quint8((66 * r + 129 * g + 25 * b + 128) / 256 + 16);
            if (y % 2 == 0 && x % 2 == 0) {
                const int at = (y / 2) * (width / 2) + x / 2;
                // The top left pixel stands for its block of four. For greys the weights cancel
                // out, leaving 128 in both planes.
                cb[at] = quint8((-38 * r - 74 * g + 112 * b + 128) / 256 + 128);
                cr[at] = quint8((112 * r - 94 * g - 18 * b + 128) / 256 + 128);
            }
        }
    }
    gst_buffer_unmap(buffer.get(), &map);
    return buffer;
}
