// SPDX-License-Identifier: MIT
// The stage's picture where the window draws in software: one slot between
// the sink and the screen, so the newest frame is the one drawn and the ones
// it replaced are counted, never queued; and the picture is converted to the
// size it covers.
#include "presentation/widgets/video_frame_item.h"
#include "presentation/widgets/video_frame_scaler.h"

#include <QQuickWindow>
#include <QTest>
#include <QVideoSink>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A frame of one grey level, as a decoder gives it (limited-range luma).
QVideoFrame greyFrame(QSize size, quint8 luma)
{
    QVideoFrame frame(QVideoFrameFormat(size, QVideoFrameFormat::Format_YUV420P));
    frame.map(QVideoFrame::WriteOnly);
    std::memset(frame.bits(0), luma, std::size_t(frame.bytesPerLine(0)) * size.height());
    std::memset(frame.bits(1), 128, std::size_t(frame.bytesPerLine(1)) * ((size.height() + 1) / 2));
    std::memset(frame.bits(2), 128, std::size_t(frame.bytesPerLine(2)) * ((size.height() + 1) / 2));
    frame.unmap();
    return frame;
}

int greyAt(const QImage &image, QPoint at)
{
    return qGray(image.pixel(at));
}

TEST(VideoFrameItemTest, TheNewestFrameIsDrawnAndTheOnesItReplacedAreCountedNotQueued)
{
    QQuickWindow window;
    window.resize(320, 180);
    VideoFrameItem item(window.contentItem());
    item.setSize(QSizeF(320, 180));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Three frames before the scene looks: only the last may reach it.
    item.videoSink()->setVideoFrame(greyFrame(QSize(64, 36), 16));
    item.videoSink()->setVideoFrame(greyFrame(QSize(64, 36), 126));
    item.videoSink()->setVideoFrame(greyFrame(QSize(64, 36), 235));
    QImage shown = window.grabWindow();
    EXPECT_EQ(item.drawnFrames(), 1u);
    EXPECT_EQ(item.droppedFrames(), 2u);
    EXPECT_GT(greyAt(shown, QPoint(160, 90)), 240) << "drew an older frame than the newest";

    // Taken in time, every frame is drawn.
    item.videoSink()->setVideoFrame(greyFrame(QSize(64, 36), 16));
    shown = window.grabWindow();
    EXPECT_LT(greyAt(shown, QPoint(160, 90)), 10);
    EXPECT_EQ(item.drawnFrames(), 2u);
    EXPECT_EQ(item.droppedFrames(), 2u);

    // A frame that ends the stream leaves nothing on the stage.
    item.videoSink()->setVideoFrame(QVideoFrame());
    shown = window.grabWindow();
    EXPECT_EQ(item.drawnFrames(), 2u);
}

TEST(VideoFrameItemTest, APictureIsFittedWholeOrCoversTheItem)
{
    const QRectF bounds(0, 0, 400, 400);
    EXPECT_EQ(VideoFrameItem::placed(QSizeF(1280, 720), bounds, false), QRectF(0, 87.5, 400, 225));
    EXPECT_EQ(VideoFrameItem::placed(QSizeF(1280, 720), bounds, true), QRectF(-155.5555555555555, 0, 711.1111111111111, 400));
    EXPECT_TRUE(VideoFrameItem::placed(QSizeF(), bounds, false).isEmpty());
}

TEST(VideoFrameScalerTest, ConvertsToTheSizeAndFormatAskedWithTheFramesColours)
{
    VideoFrameScaler scaler;
    // Left half dark, right half light: the edge must stay where it was.
    QVideoFrame frame = greyFrame(QSize(64, 32), 16);
    frame.map(QVideoFrame::ReadWrite);
    for (int row = 0; row < 32; ++row)
        std::memset(frame.bits(0) + row * frame.bytesPerLine(0) + 32, 235, 32);
    frame.unmap();

    for (const QImage::Format format : { QImage::Format_RGBA8888_Premultiplied, QImage::Format_RGB32 }) {
        for (const QSize size : { QSize(64, 32), QSize(200, 100), QSize(16, 8) }) {
            const QImage image = scaler.convert(frame, size, format);
            ASSERT_EQ(image.size(), size);
            EXPECT_EQ(image.format(), format);
            EXPECT_LT(greyAt(image, QPoint(0, size.height() / 2)), 10) << size.width();
            EXPECT_GT(greyAt(image, QPoint(size.width() - 1, size.height() / 2)), 245) << size.width();
        }
    }
    EXPECT_TRUE(scaler.convert(frame, QSize(), QImage::Format_RGB32).isNull());
    EXPECT_TRUE(scaler.convert(QVideoFrame(), QSize(10, 10), QImage::Format_RGB32).isNull());
}

TEST(VideoFrameScalerTest, WritesAPictureAgainOnlyOnceNobodyHoldsIt)
{
    VideoFrameScaler scaler;
    const QSize size(64, 32);
    QImage dark = scaler.convert(greyFrame(size, 16), size, QImage::Format_RGB32);
    // Still held (as the scene holds the picture it shows): the next frame
    // goes elsewhere and the held one keeps its pixels.
    const QImage light = scaler.convert(greyFrame(size, 235), size, QImage::Format_RGB32);
    EXPECT_NE(light.constBits(), dark.constBits());
    EXPECT_LT(greyAt(dark, QPoint(10, 10)), 10);
    EXPECT_GT(greyAt(light, QPoint(10, 10)), 245);

    // Let go of: its memory takes the next frame.
    const uchar *freed = dark.constBits();
    dark = QImage();
    const QImage next = scaler.convert(greyFrame(size, 126), size, QImage::Format_RGB32);
    EXPECT_EQ(next.constBits(), freed);
    EXPECT_GT(greyAt(light, QPoint(10, 10)), 245);
}

} // namespace
