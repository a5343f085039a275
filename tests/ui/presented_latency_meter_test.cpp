// SPDX-License-Identifier: MIT
#include "presentation/shell/presented_latency_meter.h"

#include "data/platform/frame_stamp.h"
#include "data/services/video_renderer.h"
#include "data/services/webrtc/media_stream.h"
#include "support/wait_for_task.h"

#include <QQuickWindow>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// A grey 4:2:0 frame, stamped with `captureMs` when given.
QVideoFrame frame(std::optional<qint64> captureMs)
{
    constexpr int width = 800;
    constexpr int height = 64;
    QVideoFrame frame(QVideoFrameFormat(QSize(width, height), QVideoFrameFormat::Format_YUV420P));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    for (int plane = 0; plane < frame.planeCount(); ++plane)
        std::memset(frame.bits(plane), 128, std::size_t(frame.mappedBytes(plane)));
    if (captureMs)
        FrameStamp::write(frame.bits(0), frame.bytesPerLine(0), width, height, *captureMs);
    frame.unmap();
    return frame;
}

// The window's render-loop signals are driven by hand, so each step is one
// known synchronisation or swap.
class PresentedLatencyMeterTest : public testing::Test {
protected:
    void SetUp() override
    {
        waitForTask(renderer.initialize());
        stream->setTracks({ { QStringLiteral("video"), QStringLiteral("video"), true } });
        renderer.attach(stream);
    }

    void synchronizeAndSwap()
    {
        Q_EMIT window.afterSynchronizing();
        Q_EMIT window.frameSwapped();
    }

    // As the engine hands a frame over and the main thread takes it.
    void publish(const QVideoFrame &video)
    {
        stream->offerFrame(video);
        QCoreApplication::sendPostedEvents(stream.get(), QEvent::MetaCall);
    }

    QQuickWindow window;
    VideoRenderer renderer;
    std::shared_ptr<MediaStream> stream = std::make_shared<MediaStream>(QStringLiteral("test"));
    PresentedLatencyMeter meter { window, renderer };
};

TEST_F(PresentedLatencyMeterTest, EachShownStampedFrameCountsOnceAtItsSwap)
{
    publish(frame(FrameStamp::nowMs() - 40));
    Q_EMIT window.frameSwapped();
    EXPECT_EQ(meter.figures().frames, 0u) << "a swap before the frame entered the scene";
    EXPECT_EQ(meter.latestMs(), -1);

    synchronizeAndSwap();
    const PresentedLatencyMeter::Figures shown = meter.figures();
    EXPECT_EQ(shown.frames, 1u);
    ASSERT_TRUE(shown.lastMs.has_value());
    EXPECT_GE(*shown.lastMs, 40);
    EXPECT_EQ(meter.latestMs(), *shown.lastMs);

    // The window redraws for other reasons: no new frame, no new sample.
    synchronizeAndSwap();
    EXPECT_EQ(meter.figures().frames, 1u);
}

TEST_F(PresentedLatencyMeterTest, AFrameReplacedBeforeItWasShownIsNotCounted)
{
    publish(frame(FrameStamp::nowMs() - 500));
    publish(frame(FrameStamp::nowMs() - 20));
    synchronizeAndSwap();
    ASSERT_EQ(meter.figures().frames, 1u);
    EXPECT_LT(*meter.figures().lastMs, 500) << "timed the replaced frame";

    // Frames without a stamp are shown but have no capture time.
    publish(frame(std::nullopt));
    synchronizeAndSwap();
    EXPECT_EQ(meter.figures().frames, 1u);

    meter.reset();
    EXPECT_EQ(meter.figures().frames, 0u);
    EXPECT_FALSE(meter.figures().p50Ms.has_value());
}

} // namespace
