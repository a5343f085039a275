// SPDX-License-Identifier: MIT
#pragma once

#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

// A QR code symbol: error correction level L, the smallest version that holds
// the text, byte mode. Modules are painted square, black on whatever the
// caller has drawn beneath.
class QrCode {
public:
    // None when the text does not fit any version.
    static std::optional<QrCode> encode(const QString &text);

    // Modules per side, without quiet zone.
    int size() const { return m_size; }
    bool isDark(int x, int y) const { return m_modules[static_cast<std::size_t>(y * m_size + x)]; }

    // Paints the symbol into `area` shrunk by `margin` on every side, as a
    // square centred there, with modules snapped to whole device pixels when
    // the room allows so none is blurred.
    void paint(QPainter &painter, const QRectF &area, double margin) const;

private:
    QrCode(int size, std::vector<bool> modules) : m_size(size), m_modules(std::move(modules)) { }

    int m_size;
    std::vector<bool> m_modules;
};
