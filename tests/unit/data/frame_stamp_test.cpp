// SPDX-License-Identifier: MIT
#include "data/platform/frame_stamp.h"
#include "data/platform/video_mode.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Writes a time in milliseconds into the brightness plane of a picture and checks when it can be
// read back. Each plane is one byte per pixel with no padding between rows, which is why the width
// is passed twice. write() changes the plane in place and read() gives an optional, which must
// survive noise and scaling down but be empty for a picture that carries no stamp. The last test
// is separate and covers the parsing of a list of camera modes.
TEST(FrameStampTest, ReadsBackWhatWasWrittenAtTheFramesOwnSize)
{
    for (const auto &[width, height] :
        std::vector<std::pair<int, int>> { { 1280, 720 }, { 1920, 1080 }, { 768, 16 } }) {
        std::vector<quint8> luma(std::size_t(width) * height, 128);
        const qint64 now = FrameStamp::nowMs();
        FrameStamp::write(luma.data(), width, width, height, now);
        EXPECT_EQ(FrameStamp::read(luma.data(), width, width, height), now) << width << "x" << height;
    }
}

TEST(FrameStampTest, SurvivesNoiseLikeLossyCoding)
{
    const int width = 1280, height = 720;
    std::vector<quint8> luma(std::size_t(width) * height, 0);
    FrameStamp::write(luma.data(), width, width, height, 1'765'000'000'123);
    // The fixed seed repeats the same noise from run to run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-60, 60);
    // The sum is made in int and clamped before it is narrowed. Without that, 0 - 60 would wrap to
    // 196 and turn a dark pixel bright.
    for (auto &pixel : luma)
        pixel = quint8(std::clamp(int(pixel) + noise(random), 0, 255));
    EXPECT_EQ(FrameStamp::read(luma.data(), width, width, height), 1'765'000'000'123);
}

TEST(FrameStampTest, ReadsAPictureScaledDownAfterItWasStamped)
{
    // A 1280-wide stamped picture scaled (box filter) to the camera's size steps.
    const int width = 1280, height = 32;
    std::vector<quint8> luma(std::size_t(width) * height, 128);
    const qint64 now = FrameStamp::nowMs();
    FrameStamp::write(luma.data(), width, width, height, now);
    for (const int scaledWidth : { 960, 640 }) {
        // Keeps the proportions: 32 rows become 24 at a width of 960 and 16 at 640.
        const int scaledHeight = height * scaledWidth / width;
        std::vector<quint8> scaled(std::size_t(scaledWidth) * scaledHeight);
        for (int y = 0; y < scaledHeight; ++y) {
            for (int x = 0; x < scaledWidth; ++x) {
                // Each target pixel averages the source pixels from x0 up to but not including x1.
                // At 960, x = 0 covers column 0 alone and x = 2 covers columns 2 and 3. The max()
                // keeps the box at least one pixel wide, so the division below never has a zero
                // divisor.
                const int x0 = x * width / scaledWidth, x1 = std::max(x0 + 1, (x + 1) * width / scaledWidth);
                const int y0 = y * height / scaledHeight, y1 = std::max(y0 + 1, (y + 1) * height / scaledHeight);
                int sum = 0;
                for (int sy = y0; sy < y1; ++sy)
                    for (int sx = x0; sx < x1; ++sx)
                        sum += luma[std::size_t(sy) * width + sx];
                scaled[std::size_t(y) * scaledWidth + x] = quint8(sum / ((x1 - x0) * (y1 - y0)));
            }
        }
        EXPECT_EQ(FrameStamp::read(scaled.data(), scaledWidth, scaledWidth, scaledHeight), now) << scaledWidth;
    }
}

TEST(FrameStampTest, UnstampedOrTooSmallFramesCarryNone)
{
    std::vector<quint8> grey(1280 * 720, 128);
    EXPECT_FALSE(FrameStamp::read(grey.data(), 1280, 1280, 720));
    // Too narrow to be written at all.
    std::vector<quint8> small(640 * 480, 0);
    // A picture stamped at 1280 can still be read at 640, as the test above shows, but one that is
    // 640 wide to begin with gets no stamp.
    FrameStamp::write(small.data(), 640, 640, 480, 42);
    EXPECT_FALSE(FrameStamp::read(small.data(), 640, 640, 480));
}

TEST(VideoModeTest, ParsesTheTestCameraModeList)
{
    // Entries that do not parse are skipped without ending the list: bogus has no size, 0x720@30
    // has a zero width and 640x480 has no rate. The space after a comma does no harm.
    const auto modes = VideoMode::parseList(QStringLiteral("1280x720@30, 1920x1080@60,bogus,0x720@30,640x480"));
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0], (VideoMode { 1280, 720, 30 }));
    EXPECT_EQ(modes[1], (VideoMode { 1920, 1080, 60 }));
}

} // namespace
