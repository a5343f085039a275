// SPDX-License-Identifier: MIT
#include "linux/still_frame.h"

#include "support/qt_printers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The I420 planes of a buffer, one value per pixel read back.
struct Planes {
    QByteArray bytes;
    int width;
    int height;
    // Luma comes first, one byte a pixel, with rows taken to have no padding. The cast keeps
    // values above 127 from turning negative.
    int luma(int x, int y) const { return quint8(bytes[y * width + x]); }
    int cr(int x, int y) const
    {
        // Cr follows the full luma plane and a quarter-size Cb plane, hence 5 / 4, and one sample
        // covers two by two pixels. At 320x180 it starts at byte 72000, and pixel (160, 90) is at
        // 72000 + 45 * 160 + 80 = 79280.
        return quint8(bytes[width * height * 5 / 4 + (y / 2) * (width / 2) + x / 2]);
    }
};

class StillFrameTest : public testing::Test {
protected:
    // GStreamer has to be initialized before the tests make or map a buffer.
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }
};

Planes planes(const GstBufferPtr &buffer, QSize size)
{
    GstMapInfo map;
    EXPECT_TRUE(gst_buffer_map(buffer.get(), &map, GST_MAP_READ));
    // QByteArray copies the mapped bytes, so they stay valid after the unmap.
    Planes p { QByteArray(reinterpret_cast<const char *>(map.data), int(map.size)), size.width(), size.height() };
    gst_buffer_unmap(buffer.get(), &map);
    return p;
}

TEST_F(StillFrameTest, TheFallbackPictureIsFittedWithBlackBars)
{
    QTemporaryDir dir;
    // Scaled into 320x180 the square becomes 180x180, which leaves 70 columns on each side: x 4
    // and 315 lie in the bars, 160 in the picture.
    QImage red(400, 400, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString path = dir.filePath(QStringLiteral("fallback.png"));
    ASSERT_TRUE(red.save(path));

    const QSize size(320, 180);
    const GstBufferPtr buffer = StillFrame::toI420(StillFrame::picture(path, size));
    ASSERT_TRUE(buffer);
    EXPECT_EQ(gst_buffer_get_size(buffer.get()), gsize(320 * 180 * 3 / 2));
    const Planes p = planes(buffer, size);
    // The square picture stands in the middle; black at both sides.
    EXPECT_EQ(p.luma(4, 90), 16);
    EXPECT_EQ(p.luma(315, 90), 16);
    // Pure red is about 82 luma and 240 Cr in limited-range BT.601; the tolerance absorbs
    // rounding.
    EXPECT_NEAR(p.luma(160, 90), 82, 2);
    EXPECT_NEAR(p.cr(160, 90), 240, 2);
}

TEST_F(StillFrameTest, WithoutAReadablePictureTheWaitingPictureShows)
{
    QTemporaryDir dir;
    const QString notAnImage = dir.filePath(QStringLiteral("broken.png"));
    QFile file(notAnImage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    const QSize size(640, 360);
    const QImage waiting = StillFrame::waiting(size);
    // No path, a file that is not a picture, and a file that does not exist.
    for (const std::optional<QString> &path :
        { std::optional<QString>(), std::optional<QString>(notAnImage), std::optional(dir.filePath("gone.png")) })
        EXPECT_EQ(StillFrame::picture(path, size), waiting);
    // A sign in the middle on a dark background.
    EXPECT_NE(waiting.pixel(270, 160), waiting.pixel(0, 0));
}

} // namespace
