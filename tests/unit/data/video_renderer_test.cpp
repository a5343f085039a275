// SPDX-License-Identifier: MIT
#include "data/services/video_renderer.h"

#include "data/platform/frame_stamp.h"
#include "domain/errors/state_error.h"
#include "support/wait_for_task.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstring>
#include <thread>
#include <vector>

namespace {

QVideoFrame frame(int width, int height, std::optional<qint64> stamp = std::nullopt)
{
    QVideoFrame video(QVideoFrameFormat(QSize(width, height), QVideoFrameFormat::Format_YUV420P));
    video.map(QVideoFrame::WriteOnly);
    std::memset(video.bits(0), 128, std::size_t(video.bytesPerLine(0)) * height);
    if (stamp)
        FrameStamp::write(video.bits(0), video.bytesPerLine(0), width, height, *stamp);
    video.unmap();
    return video;
}

// Frames reach a renderer through the stream, as the engine delivers them.
void deliver(MediaStream &stream, const QVideoFrame &video)
{
    stream.offerFrame(video);
    QCoreApplication::sendPostedEvents(&stream, QEvent::MetaCall);
}

TEST(VideoRendererTest, NeedsInitialisationAndRefusesAfterDispose)
{
    VideoRenderer renderer;
    auto stream = std::make_shared<MediaStream>(QStringLiteral("s"));
    EXPECT_THROW(renderer.attach(stream), StateError);
    waitForTask(renderer.initialize());
    EXPECT_NE(renderer.videoSink(), nullptr);
    renderer.attach(stream);
    EXPECT_TRUE(renderer.hasStream());
    waitForTask(renderer.dispose());
    EXPECT_FALSE(renderer.hasStream());
    EXPECT_FALSE(stream->wantsFrames());
    EXPECT_THROW(waitForTask(renderer.initialize()), StateError);
}

TEST(VideoRendererTest, ReportsSizeChangesOnceAndShowsFramesInItsSink)
{
    VideoRenderer renderer;
    waitForTask(renderer.initialize());
    auto stream = std::make_shared<MediaStream>(QStringLiteral("s"));
    renderer.attach(stream);
    EXPECT_TRUE(stream->wantsFrames());
    int resized = 0;
    QObject::connect(&renderer, &VideoRenderer::resized, [&] { ++resized; });

    deliver(*stream, frame(1280, 720));
    deliver(*stream, frame(1280, 720));
    EXPECT_EQ(resized, 1);
    EXPECT_EQ(renderer.videoSize(), QSize(1280, 720));
    EXPECT_EQ(renderer.videoSink()->videoFrame().size(), QSize(1280, 720));

    deliver(*stream, frame(1920, 1080));
    EXPECT_EQ(resized, 2);
    EXPECT_EQ(renderer.videoWidth(), 1920);
    EXPECT_EQ(renderer.videoHeight(), 1080);
    EXPECT_EQ(renderer.statistics().frames, 3u);

    renderer.detach();
    EXPECT_FALSE(renderer.hasStream());
    EXPECT_FALSE(stream->wantsFrames());
    deliver(*stream, frame(640, 480)); // no longer shown
    EXPECT_EQ(renderer.videoSize(), QSize(1920, 1080));
}

TEST(VideoRendererTest, MeasuresLatencyOnlyForStampedFrames)
{
    VideoRenderer renderer;
    waitForTask(renderer.initialize());
    auto stream = std::make_shared<MediaStream>(QStringLiteral("s"));
    renderer.attach(stream);

    deliver(*stream, frame(1280, 720));
    EXPECT_FALSE(renderer.statistics().latencyP50Ms);
    const qint64 now = FrameStamp::nowMs();
    deliver(*stream, frame(1280, 720, now - 40));
    deliver(*stream, frame(1280, 720, now - 20));
    const VideoRendererStatistics stats = renderer.statistics();
    EXPECT_EQ(stats.frames, 3u);
    EXPECT_EQ(stats.stampedFrames, 2u);
    ASSERT_TRUE(stats.latencyP50Ms && stats.latencyP95Ms);
    EXPECT_GE(*stats.latencyP95Ms, 40.0);
    EXPECT_LT(*stats.latencyP95Ms, 1000.0);
    EXPECT_GE(*stats.latencyP50Ms, 20.0);

    // A picture that merely starts like a stamp (a real camera's, by chance)
    // gives no latency: an hour old, or from the future.
    for (const qint64 captured : { now - 3600 * 1000, now + 60 * 1000 })
        deliver(*stream, frame(1280, 720, captured));
    EXPECT_EQ(renderer.statistics().stampedFrames, 2u);
    EXPECT_FALSE(renderer.lastFrameCaptureMs());
}

TEST(VideoRendererTest, HandsOutLatenciesSinceACountAcrossTheWrapOfItsSamples)
{
    VideoRenderer renderer;
    waitForTask(renderer.initialize());
    auto stream = std::make_shared<MediaStream>(QStringLiteral("s"));
    renderer.attach(stream);

    // More frames than the renderer keeps samples of (2000); each one's own
    // latency is read as it arrives, so the samples handed out later can be
    // traced to their frames however long delivering them all takes (as
    // under the sanitizers).
    constexpr int kFrames = 2005;
    std::vector<double> latencyOf;
    for (int i = 0; i < kFrames; ++i) {
        deliver(*stream, frame(768, 16, FrameStamp::nowMs() - 100 - i % 50));
        const std::vector<double> own = renderer.latenciesSince(quint64(i));
        ASSERT_EQ(own.size(), 1u) << "frame " << i;
        latencyOf.push_back(own.front());
    }

    const std::vector<double> newest = renderer.latenciesSince(kFrames - 3);
    EXPECT_EQ(newest, std::vector<double>(latencyOf.end() - 3, latencyOf.end()));

    const std::vector<double> all = renderer.latenciesSince(0);
    EXPECT_EQ(all, std::vector<double>(latencyOf.end() - 2000, latencyOf.end()));
    EXPECT_TRUE(renderer.latenciesSince(kFrames).empty());
}

// The decoder runs ahead of a busy main thread: what waits is only ever the
// newest frame, one delivery for it, and the ones it replaced are counted.
TEST(MediaStreamTest, TheNewestFrameReplacesOneThatStillWaits)
{
    MediaStream stream(QStringLiteral("s"));
    std::vector<QSize> arrived;
    QObject::connect(&stream, &MediaStream::frameArrived, [&](const QVideoFrame &f) { arrived.push_back(f.size()); });

    std::thread decoder([&] {
        for (int width : { 320, 640, 1280 })
            stream.offerFrame(frame(width, 16));
    });
    decoder.join();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(arrived, std::vector<QSize>({ QSize(1280, 16) }));
    EXPECT_EQ(stream.droppedFrames(), 2u);

    // Taken in time, nothing is dropped.
    deliver(stream, frame(640, 16));
    deliver(stream, frame(320, 16));
    EXPECT_EQ(arrived, std::vector<QSize>({ QSize(1280, 16), QSize(640, 16), QSize(320, 16) }));
    EXPECT_EQ(stream.droppedFrames(), 2u);
}

} // namespace
