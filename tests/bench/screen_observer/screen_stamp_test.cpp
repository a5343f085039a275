// SPDX-License-Identifier: MIT
// The observer's stamp reader against pictures made the way the screen gets
// them: the camera's own stamp writer, then a bilinear scale into a larger
// 32-bit screen, wherever the window puts the picture.
#include "screen_stamp.h"

#include "data/platform/frame_stamp.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <QSize>

#include <cmath>
#include <vector>

namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr qint64 kCaptureMs = 1'797'370'000'123;

struct Screen {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(std::size_t(kScreenWidth) * kScreenHeight * 4, 40);

    ScreenStamp::Image image() const { return { pixels.data(), kScreenWidth * 4, kScreenWidth, kScreenHeight }; }
};

// A mid-grey picture stamped at `captureMs`, drawn scaled to `shown` at `at`.
Screen shownOnScreen(QSize source, QSize shown, QPoint at, qint64 captureMs)
{
    std::vector<quint8> luma(std::size_t(source.width()) * source.height(), 90);
    FrameStamp::write(luma.data(), source.width(), source.width(), source.height(), captureMs);
    Screen screen;
    const double sx = double(source.width()) / shown.width();
    const double sy = double(source.height()) / shown.height();
    for (int y = 0; y < shown.height(); ++y) {
        const double fy = std::max(0.0, (y + 0.5) * sy - 0.5);
        const int y0 = std::min(int(fy), source.height() - 1);
        const int y1 = std::min(y0 + 1, source.height() - 1);
        for (int x = 0; x < shown.width(); ++x) {
            const double fx = std::max(0.0, (x + 0.5) * sx - 0.5);
            const int x0 = std::min(int(fx), source.width() - 1);
            const int x1 = std::min(x0 + 1, source.width() - 1);
            auto src = [&](int px, int py) { return double(luma[std::size_t(py) * source.width() + px]); };
            const double top = src(x0, y0) + (src(x1, y0) - src(x0, y0)) * (fx - x0);
            const double bottom = src(x0, y1) + (src(x1, y1) - src(x0, y1)) * (fx - x0);
            const auto value = std::uint8_t(std::lround(top + (bottom - top) * (fy - y0)));
            std::uint8_t *p = &screen.pixels[(std::size_t(at.y() + y) * kScreenWidth + at.x() + x) * 4];
            p[0] = p[1] = p[2] = value;
        }
    }
    return screen;
}

struct Case {
    const char *name;
    QSize source;
    QSize shown;
    QPoint at;
};

TEST(ScreenStamp, FindsAndReadsTheStampWhereverAndHoweverLargeThePictureIsShown)
{
    const Case cases[] = {
        { "720p filling the screen", { 1280, 720 }, { 1920, 1080 }, { 0, 0 } },
        { "1080p filling the screen", { 1920, 1080 }, { 1920, 1080 }, { 0, 0 } },
        { "720p fitted into a smaller window", { 1280, 720 }, { 1440, 810 }, { 240, 135 } },
        { "1080p fitted into a smaller window", { 1920, 1080 }, { 1440, 810 }, { 240, 135 } },
    };
    const std::vector<double> sides = { 24, 18, 12, 16, 12, 8 };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Screen screen = shownOnScreen(c.source, c.shown, c.at, kCaptureMs);
        const auto placement = ScreenStamp::locate(screen.image(), sides, kCaptureMs + 80, 60'000);
        ASSERT_TRUE(placement);
        EXPECT_NEAR(placement->block, 16.0 * c.shown.width() / c.source.width(), 0.01);
        EXPECT_NEAR(placement->x, c.at.x(), placement->block / 2);
        EXPECT_NEAR(placement->y, c.at.y(), placement->block / 2);
        EXPECT_EQ(ScreenStamp::read(screen.image(), *placement), kCaptureMs);

        // The observer polls only the stamp's strip, grabbed at the placement.
        const int stride = kScreenWidth * 4;
        const ScreenStamp::Image strip { screen.pixels.data() + placement->y * stride + placement->x * 4, stride,
            placement->width(), placement->height() };
        EXPECT_EQ(ScreenStamp::read(strip, *placement, placement->x, placement->y), kCaptureMs);
    }
}

TEST(ScreenStamp, FindsNothingWithoutAStampOrWithAStampFarFromNow)
{
    const Screen blank;
    EXPECT_FALSE(ScreenStamp::locate(blank.image(), { 24, 16 }, kCaptureMs, 60'000));

    // A stale or garbled code must not be taken for the live picture.
    const Screen old = shownOnScreen({ 1280, 720 }, { 1920, 1080 }, { 0, 0 }, kCaptureMs - 3'600'000);
    EXPECT_FALSE(ScreenStamp::locate(old.image(), { 24, 16 }, kCaptureMs, 60'000));

    // Shifted off the screen's edge, the strip no longer holds all 48 blocks.
    const Screen shown = shownOnScreen({ 1280, 720 }, { 1920, 1080 }, { 0, 0 }, kCaptureMs);
    EXPECT_FALSE(ScreenStamp::read(shown.image(), { kScreenWidth - 100, 0, 24 }));
}

} // namespace
