// SPDX-License-Identifier: MIT
#include "data/services/qr/qr_frame_scanner.h"

#include "data/services/qr/qr_frame_scanner_listener.h"

#include <QVideoFrame>

// The text accessor returns UTF-8 under this switch in ZXing 1.4.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <cstring>
#include <optional>
#include <vector>

namespace {

// An 8-bit grey picture with rows packed tight: all a QR decoder needs.
struct LumaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

bool hasLumaPlane(QVideoFrameFormat::PixelFormat format)
{
    switch (format) {
    case QVideoFrameFormat::Format_YUV420P:
    case QVideoFrameFormat::Format_YV12:
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_NV21:
    case QVideoFrameFormat::Format_Y8:
        return true;
    default:
        return false;
    }
}

// Capture pipelines hand over I420 (CameraDevices::createSource converts to
// it); other layouts carry no plane of luma to copy and are not read.
std::optional<LumaImage> lumaOf(QVideoFrame frame)
{
    if (!frame.isValid() || frame.width() <= 0 || frame.height() <= 0 || !hasLumaPlane(frame.pixelFormat()))
        return std::nullopt;
    if (!frame.map(QVideoFrame::ReadOnly))
        return std::nullopt;
    LumaImage luma { frame.width(), frame.height(), {} };
    luma.pixels.resize(std::size_t(luma.width) * luma.height);
    const uchar *plane = frame.bits(0);
    const int stride = frame.bytesPerLine(0);
    for (int row = 0; row < luma.height; ++row)
        std::memcpy(luma.pixels.data() + std::size_t(row) * luma.width, plane + std::size_t(row) * stride,
            std::size_t(luma.width));
    frame.unmap();
    return luma;
}

QString decode(const LumaImage &luma)
{
    const ZXing::ImageView view(luma.pixels.data(), luma.width, luma.height, ZXing::ImageFormat::Lum);
    const ZXing::Result result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

} // namespace

QrFrameScanner::QrFrameScanner(QrFrameScannerListener &listener, std::chrono::milliseconds interval, QObject *parent)
    : QObject(parent), m_listener(listener), m_interval(interval)
{
    m_worker.setMaxThreadCount(1);
}

QrFrameScanner::~QrFrameScanner()
{
    m_worker.waitForDone();
}

bool QrFrameScanner::offer(const QVideoFrame &frame)
{
    if (m_decoding || (m_sinceLastStart.isValid() && m_sinceLastStart.elapsed() < m_interval.count()))
        return false;
    std::optional<LumaImage> luma = lumaOf(frame);
    if (!luma)
        return false;
    m_decoding = true;
    m_sinceLastStart.start();
    m_worker.start([this, luma = std::move(*luma)] {
        QElapsedTimer took;
        took.start();
        const QString text = decode(luma);
        const std::chrono::microseconds elapsed { took.nsecsElapsed() / 1000 };
        // Back to the main thread; dropped with this object if it is gone by then.
        QMetaObject::invokeMethod(this, [this, text, elapsed] { finish(text, elapsed); }, Qt::QueuedConnection);
    });
    return true;
}

void QrFrameScanner::finish(const QString &text, std::chrono::microseconds took)
{
    m_decoding = false;
    m_lastDecodeTime = took;
    if (!text.isEmpty())
        m_listener.onQrCodeDecoded(text);
}
