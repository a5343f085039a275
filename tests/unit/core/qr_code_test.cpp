// SPDX-License-Identifier: MIT
#include "core/utils/qr_code.h"

#include <QImage>
#include <QPainter>

// The text accessor returns UTF-8 under this switch in ZXing 1.4.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <gtest/gtest.h>

namespace {

// What a phone's scanner reads from the painted tile.
std::string scan(const QImage &image)
{
    // The view below only points at these pixels, so this image has to live until the barcode has
    // been read.
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // QImage pads each row to a multiple of four bytes, so the row length is passed on and not
    // assumed to equal the width.
    const ZXing::ImageView view(
        gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum, static_cast<int>(gray.bytesPerLine()));
    const ZXing::Result result
        = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    return result.isValid() ? result.text() : std::string();
}

QImage tile(const QrCode &code, int side, double margin)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    code.paint(painter, QRectF(0, 0, side, side), margin);
    return image;
}

TEST(QrCodeTest, APaintedPairingLinkScansBackToTheSameText)
{
    const QString link = QStringLiteral(
        "kestrova://connect?host=192.168.1.20&port=8090&token=Zm9vYmFyYmF6cXV4MTIzNDU2&transport=wifi&quality=hd");
    const std::optional<QrCode> code = QrCode::encode(link);
    ASSERT_TRUE(code);
    // Level L holds this 100-character link in version 5 (37 modules).
    EXPECT_EQ(code->size(), 37);
    // With a margin of 10 on each side, the smaller tile leaves 80 pixels for 37 modules, about
    // two pixels each.
    for (int side : { 220 - 28, 120 - 20 }) {
        SCOPED_TRACE(side);
        EXPECT_EQ(scan(tile(*code, side, 10)), link.toStdString());
    }
}

TEST(QrCodeTest, TheQuietMarginStaysWhite)
{
    const std::optional<QrCode> code = QrCode::encode(QStringLiteral("kestrova://connect?host=a&port=1"));
    ASSERT_TRUE(code);
    const QImage image = tile(*code, 200, 10);
    for (int i = 0; i < 200; ++i) {
        // The first and last pixel of the margin at either end. Each is used as a row and as a
        // column, which covers all four sides.
        for (int edge : { 0, 9, 190, 199 }) {
            EXPECT_EQ(image.pixel(i, edge), qRgb(255, 255, 255));
            EXPECT_EQ(image.pixel(edge, i), qRgb(255, 255, 255));
        }
    }
    // The top-left finder pattern's corner module is black.
    const int module = (200 - 20) / code->size();
    const int origin = 100 - module * code->size() / 2;
    EXPECT_EQ(image.pixel(origin + 1, origin + 1), qRgb(0, 0, 0));
}

} // namespace
