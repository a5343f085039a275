// SPDX-License-Identifier: MIT
#include "core/utils/qr_code.h"

#include <QPainter>
#include <QPainterPath>

#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <memory>

std::optional<QrCode> QrCode::encode(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // Version 0: the library picks the smallest version that fits.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
            QR_ECLEVEL_L),
        &QRcode_free);
    if (!code)
        return std::nullopt;
    const int size = code->width;
    std::vector<bool> modules(static_cast<std::size_t>(size * size));
    for (int i = 0; i < size * size; ++i)
        modules[static_cast<std::size_t>(i)] = (code->data[i] & 1) != 0;
    return QrCode(size, std::move(modules));
}

void QrCode::paint(QPainter &painter, const QRectF &area, double margin) const
{
    const QRectF inner = area.adjusted(margin, margin, -margin, -margin);
    const double side = std::min(inner.width(), inner.height());
    if (side <= 0 || m_size == 0)
        return;
    // Whole pixels per module when there are at least two, centred; otherwise
    // the exact fraction (a tiny tile is better blurred than cut).
    double module = side / m_size;
    if (module >= 2)
        module = std::floor(module);
    const double used = module * m_size;
    const QPointF origin(std::round(inner.center().x() - used / 2), std::round(inner.center().y() - used / 2));

    QPainterPath dark;
    for (int y = 0; y < m_size; ++y) {
        for (int x = 0; x < m_size; ++x) {
            if (isDark(x, y))
                dark.addRect(origin.x() + x * module, origin.y() + y * module, module, module);
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // Winding fill: adjacent squares merge without seams.
    dark.setFillRule(Qt::WindingFill);
    painter.drawPath(dark);
    painter.restore();
}
