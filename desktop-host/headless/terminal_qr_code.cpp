// SPDX-License-Identifier: MIT
#include "terminal_qr_code.h"

#include <qrencode.h>

#include <memory>

QString TerminalQrCode::render(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_L), &QRcode_free);
    if (!code)
        return {};

    // Dark modules print as spaces on a light frame: terminals are mostly dark
    // on light-text, and a scanner needs dark modules on a light ground.
    constexpr int quiet = 2;
    const int size = code->width;
    const auto dark = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= size || y >= size)
            return false;
        return (code->data[y * size + x] & 1) != 0;
    };

    QString out;
    for (int y = -quiet; y < size + quiet; y += 2) {
        for (int x = -quiet; x < size + quiet; ++x) {
            const bool top = dark(x, y);
            const bool bottom = dark(x, y + 1);
            if (top && bottom)
                out += u' ';
            else if (top)
                out += QChar(0x2584); // lower half: bottom light
            else if (bottom)
                out += QChar(0x2580); // upper half: top light
            else
                out += QChar(0x2588); // full block: both light
        }
        out += u'\n';
    }
    return out;
}
