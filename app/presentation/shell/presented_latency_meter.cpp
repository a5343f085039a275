// SPDX-License-Identifier: MIT
#include "presentation/shell/presented_latency_meter.h"

#include "data/platform/frame_stamp.h"
#include "data/services/video_renderer.h"

#include <QQuickWindow>

#include <algorithm>

namespace {
constexpr std::size_t kSamples = 2000;
} // namespace

PresentedLatencyMeter::PresentedLatencyMeter(QQuickWindow &window, VideoRenderer &renderer, QObject *parent)
    : QObject(parent), m_renderer(&renderer)
{
    connect(&renderer, &VideoRenderer::frameRendered, this, &PresentedLatencyMeter::onFrameSet);
    // Both fire on the render thread: handle them there, before the next
    // frame can move the stamps on.
    connect(
        &window, &QQuickWindow::afterSynchronizing, this, &PresentedLatencyMeter::onSynchronized, Qt::DirectConnection);
    connect(&window, &QQuickWindow::frameSwapped, this, &PresentedLatencyMeter::onSwapped, Qt::DirectConnection);
    instance = this;
}

PresentedLatencyMeter::~PresentedLatencyMeter()
{
    if (instance == this)
        instance = nullptr;
}

void PresentedLatencyMeter::onFrameSet()
{
    if (!m_renderer)
        return;
    const std::optional<qint64> captured = m_renderer->lastFrameCaptureMs();
    const std::lock_guard lock(m_mutex);
    m_setCaptureMs = captured;
}

void PresentedLatencyMeter::onSynchronized()
{
    const std::lock_guard lock(m_mutex);
    if (!m_setCaptureMs)
        return;
    m_syncedCaptureMs = m_setCaptureMs;
    m_setCaptureMs.reset();
}

void PresentedLatencyMeter::onSwapped()
{
    const qint64 now = FrameStamp::nowMs();
    const std::lock_guard lock(m_mutex);
    if (!m_syncedCaptureMs)
        return;
    const double latency = double(now - *m_syncedCaptureMs);
    m_syncedCaptureMs.reset();
    ++m_frames;
    m_last = latency;
    if (m_samples.size() < kSamples) {
        m_samples.push_back(latency);
    } else {
        m_samples[m_next] = latency;
        m_next = (m_next + 1) % kSamples;
    }
}

PresentedLatencyMeter::Figures PresentedLatencyMeter::figures() const
{
    std::vector<double> sorted;
    Figures figures;
    {
        const std::lock_guard lock(m_mutex);
        figures.frames = m_frames;
        figures.lastMs = m_last;
        sorted = m_samples;
    }
    if (sorted.empty())
        return figures;
    std::sort(sorted.begin(), sorted.end());
    const auto percentile = [&](double p) {
        return sorted[std::min(sorted.size() - 1, std::size_t(p * double(sorted.size() - 1) + 0.5))];
    };
    figures.p50Ms = percentile(0.50);
    figures.p95Ms = percentile(0.95);
    return figures;
}

double PresentedLatencyMeter::latestMs() const
{
    const std::lock_guard lock(m_mutex);
    return m_last.value_or(-1);
}

void PresentedLatencyMeter::reset()
{
    const std::lock_guard lock(m_mutex);
    m_setCaptureMs.reset();
    m_syncedCaptureMs.reset();
    m_frames = 0;
    m_last.reset();
    m_samples.clear();
    m_next = 0;
}
