// SPDX-License-Identifier: MIT
#include "data/services/qr/qr_frame_scanner.h"

#include "core/utils/qr_code.h"
#include "data/services/qr/qr_frame_scanner_listener.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QVideoFrame>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace std::chrono_literals;

const QString kLink = QStringLiteral(
    "kestrova://connect?host=10.77.0.1&port=8090&token=Zm9vYmFyYmF6cXV4MTIzNDU2&transport=wifi&quality=720p30");

// A camera's view of a pairing code: the receiver's painted code, held at
// an angle of nothing, somewhere left of centre on a grey desk.
QImage sceneWithCode(const QSize &size)
{
    QImage scene(size, QImage::Format_RGB32);
    scene.fill(QColor(90, 90, 90));
    QPainter painter(&scene);
    const int side = size.height() * 2 / 3;
    const QRectF tile(size.width() / 5, (size.height() - side) / 2, side, side);
    painter.fillRect(tile, Qt::white);
    QrCode::encode(kLink)->paint(painter, tile, side / 12.0);
    return scene;
}

QImage sceneWithoutCode(const QSize &size)
{
    QImage scene(size, QImage::Format_RGB32);
    scene.fill(QColor(90, 90, 90));
    QPainter painter(&scene);
    for (int i = 0; i < 12; ++i)
        painter.fillRect(i * size.width() / 12, i * 20, size.width() / 24, size.height() / 3, (i % 2) ? Qt::white : Qt::black);
    return scene;
}

// The frame a capture pipeline hands over: I420, luma from the picture.
QVideoFrame i420Frame(const QImage &picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    QVideoFrame frame(QVideoFrameFormat(picture.size(), QVideoFrameFormat::Format_YUV420P));
    EXPECT_TRUE(frame.map(QVideoFrame::WriteOnly));
    for (int row = 0; row < grey.height(); ++row)
        std::memcpy(frame.bits(0) + row * frame.bytesPerLine(0), grey.constScanLine(row), std::size_t(grey.width()));
    for (int plane : { 1, 2 })
        std::memset(frame.bits(plane), 128, std::size_t(frame.mappedBytes(plane)));
    frame.unmap();
    return frame;
}

struct Reads : QrFrameScannerListener {
    void onQrCodeDecoded(const QString &text) override { texts.append(text); }
    QStringList texts;
};

TEST(QrFrameScannerTest, ReadsThePairingLinkFromCameraFramesAndNothingWhereThereIsNoCode)
{
    struct Case {
        const char *name;
        QVideoFrame frame;
        QStringList expected;
    };
    const QSize vga(640, 480), hd(1280, 720);
    const Case cases[] = {
        { "I420 VGA with a code", i420Frame(sceneWithCode(vga)), { kLink } },
        { "I420 720p with a code", i420Frame(sceneWithCode(hd)), { kLink } },
        { "I420 720p without a code", i420Frame(sceneWithoutCode(hd)), {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reads reads;
        QrFrameScanner scanner(reads, 0ms);
        ASSERT_TRUE(scanner.offer(c.frame));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !scanner.isDecoding(); }, 10000));
        EXPECT_EQ(reads.texts, c.expected);
    }
}

TEST(QrFrameScannerTest, DropsFramesWhileDecodingAndUntilTheIntervalHasPassed)
{
    const QVideoFrame frame = i420Frame(sceneWithCode({ 1280, 720 }));
    Reads reads;
    {
        // An interval no test run outlasts: only the first frame is read.
        QrFrameScanner slow(reads, 1h);
        EXPECT_TRUE(slow.offer(frame));
        for (int i = 0; i < 10; ++i)
            EXPECT_FALSE(slow.offer(frame)) << "a frame was queued behind a running decode";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !slow.isDecoding(); }, 10000));
        EXPECT_FALSE(slow.offer(frame)) << "a frame was read sooner than the interval allows";
        EXPECT_EQ(reads.texts, QStringList { kLink });
    }
    // Without an interval, the next frame after a decode is read at once.
    QrFrameScanner eager(reads, 0ms);
    EXPECT_TRUE(eager.offer(frame));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !eager.isDecoding(); }, 10000));
    EXPECT_TRUE(eager.offer(frame));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !eager.isDecoding(); }, 10000));
    EXPECT_EQ(reads.texts.size(), 3);
}

TEST(QrFrameScannerTest, ADecodeStillRunningWhenTheScannerGoesIsNotReported)
{
    Reads reads;
    {
        QrFrameScanner scanner(reads, 0ms);
        EXPECT_TRUE(scanner.offer(i420Frame(sceneWithCode({ 1280, 720 }))));
    }
    QTest::qWait(50);
    EXPECT_TRUE(reads.texts.isEmpty());
}

} // namespace
