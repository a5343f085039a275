// SPDX-License-Identifier: MIT
#include "data/services/video_renderer.h"

#include "data/platform/frame_stamp.h"
#include "domain/errors/state_error.h"

#include <QDebug>

#include <QVideoSink>

#include <algorithm>

namespace {
constexpr qint64 kFrameRateWindowMs = 1000;
// The camera's clock may run a little ahead of ours on another host; a
// picture older than a minute is no live picture.
constexpr qint64 kStampClockSkewMs = 1000;
constexpr qint64 kStampMaxAgeMs = 60000;
} // namespace

VideoRenderer::VideoRenderer(QObject *parent) : QObject(parent)
{
}

VideoRenderer::~VideoRenderer()
{
    if (m_stream)
        m_stream->removeFrameConsumer();
}

QCoro::Task<> VideoRenderer::initialize()
{
    if (m_disposed)
        throw StateError(QStringLiteral("The video renderer has been disposed."));
    if (!m_ownSink)
        m_ownSink = std::make_unique<QVideoSink>();
    m_initialized = true;
    co_return;
}

QCoro::Task<> VideoRenderer::dispose()
{
    if (m_stream)
        detach();
    m_disposed = true;
    m_initialized = false;
    m_viewSink.clear();
    m_ownSink.reset();
    co_return;
}

void VideoRenderer::attach(MediaStreamPtr stream)
{
    if (!m_initialized)
        throw StateError(QStringLiteral("The video renderer is not initialised."));
    if (m_stream == stream)
        return;
    if (m_stream) {
        disconnect(m_frameConnection);
        m_stream->removeFrameConsumer();
    }
    m_stream = std::move(stream);
    resetStatistics();
    if (m_stream) {
        m_stream->addFrameConsumer();
        m_frameConnection = connect(m_stream.get(), &MediaStream::frameArrived, this, &VideoRenderer::onFrame);
    }
    Q_EMIT streamChanged();
}

void VideoRenderer::detach()
{
    if (!m_initialized)
        throw StateError(QStringLiteral("The video renderer is not initialised."));
    if (!m_stream)
        return;
    disconnect(m_frameConnection);
    m_stream->removeFrameConsumer();
    m_stream.reset();
    if (auto *sink = videoSink())
        sink->setVideoFrame(QVideoFrame());
    Q_EMIT streamChanged();
}

QVideoSink *VideoRenderer::videoSink() const
{
    if (m_viewSink)
        return m_viewSink.data();
    return m_ownSink.get();
}

void VideoRenderer::setVideoSink(QVideoSink *sink)
{
    if (m_viewSink == sink)
        return;
    m_viewSink = sink;
    Q_EMIT videoSinkChanged();
}

void VideoRenderer::onFrame(const QVideoFrame &frame)
{
    if (!frame.isValid())
        return;
    if (!m_clock.isValid())
        m_clock.start();
    const qint64 now = m_clock.elapsed();
    ++m_frames;
    m_recentFrameTimes.push_back(now);
    while (!m_recentFrameTimes.empty() && now - m_recentFrameTimes.front() > kFrameRateWindowMs * 2)
        m_recentFrameTimes.pop_front();

    // Stamped test frames tell how long the picture took from capture to here.
    m_lastFrameCaptureMs.reset();
    QVideoFrame mapped(frame);
    if (frame.pixelFormat() == QVideoFrameFormat::Format_YUV420P && mapped.map(QVideoFrame::ReadOnly)) {
        const auto captured = FrameStamp::read(mapped.bits(0), mapped.bytesPerLine(0), frame.width(), frame.height());
        mapped.unmap();
        // Any camera's picture may start with the marker by chance (Firefox's
        // fake camera does, often); only an age a live picture can have is a
        // stamp, so nobody is shown a latency of decades.
        const qint64 age = captured ? FrameStamp::nowMs() - *captured : 0;
        if (captured && age >= -kStampClockSkewMs && age <= kStampMaxAgeMs) {
            m_lastFrameCaptureMs = captured;
            m_latencies.add(double(age));
        }
    }

    if (auto *sink = videoSink())
        sink->setVideoFrame(frame);

    // How long a stream takes to show its first picture is what users feel
    // most; this line is the moment, for the log and for benchmarks.
    if (m_frames == 1) {
        qInfo().noquote() << QStringLiteral("Kestrova video: first frame of the stream, %1x%2")
                                 .arg(frame.width())
                                 .arg(frame.height());
    }

    const QSize size = frame.size();
    if (size != m_size) {
        m_size = size;
        Q_EMIT resized();
    }
    Q_EMIT frameRendered();
}

VideoRendererStatistics VideoRenderer::statistics() const
{
    VideoRendererStatistics stats;
    stats.frames = m_frames;
    stats.droppedFrames = m_stream ? m_stream->droppedFrames() : 0;
    stats.stampedFrames = m_latencies.count();
    stats.lastLatencyMs = m_latencies.last();
    if (m_recentFrameTimes.size() >= 2) {
        const qint64 last = m_recentFrameTimes.back();
        // Frames within the last second, counted from the newest.
        auto first = std::find_if(m_recentFrameTimes.begin(), m_recentFrameTimes.end(),
            [&](qint64 t) { return last - t <= kFrameRateWindowMs; });
        const auto count = std::distance(first, m_recentFrameTimes.end());
        const qint64 span = last - *first;
        if (count >= 2 && span > 0)
            stats.framesPerSecond = double(count - 1) * 1000.0 / double(span);
    }
    stats.latencyP50Ms = m_latencies.percentile(0.50);
    stats.latencyP95Ms = m_latencies.percentile(0.95);
    return stats;
}

std::vector<double> VideoRenderer::latenciesSince(quint64 stampedFrames) const
{
    return m_latencies.since(stampedFrames);
}

void VideoRenderer::resetStatistics()
{
    m_frames = 0;
    m_recentFrameTimes.clear();
    m_latencies.clear();
    m_lastFrameCaptureMs.reset();
    m_clock.invalidate();
}
