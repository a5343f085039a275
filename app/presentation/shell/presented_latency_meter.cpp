// SPDX-License-Identifier: MIT
#include "presentation/shell/presented_latency_meter.h"

#include "data/platform/frame_stamp.h"
#include "data/services/video_renderer.h"

#include <QQuickWindow>

// Times stamped frames by passing each capture stamp through two slots. The main thread fills the
// first when the sink gets a frame, the window's synchronisation moves it to the second, and the
// buffer swap turns it into a latency sample. Both threads touch the slots and the samples, so
// every access holds m_mutex.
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
    // A meter made later may have taken the pointer over; leave that one in place.
    if (instance == this)
        instance = nullptr;
}

void PresentedLatencyMeter::onFrameSet()
{
    if (!m_renderer)
        return;
    const std::optional<qint64> captured = m_renderer->lastFrameCaptureMs();
    const std::lock_guard lock(m_mutex);
    // An unstamped frame stores an empty value here, which also drops a stamp it replaced before
    // synchronisation.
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
    // Read before locking, so a wait for the mutex does not count as latency.
    const qint64 now = FrameStamp::nowMs();
    const std::lock_guard lock(m_mutex);
    if (!m_syncedCaptureMs)
        return;
    const double latency = double(now - *m_syncedCaptureMs);
    // Emptied so that later swaps without a new frame add nothing. A frame captured at 1000 and
    // swapped at 1042 counts once, as 42 ms.
    m_syncedCaptureMs.reset();
    m_latencies.add(latency);
}

PresentedLatencyMeter::Figures PresentedLatencyMeter::figures() const
{
    // Sorted outside the lock: the render thread adds to it every frame.
    LatencySamples latencies;
    {
        const std::lock_guard lock(m_mutex);
        latencies = m_latencies;
    }
    return Figures { latencies.count(), latencies.last(), latencies.percentile(0.50), latencies.percentile(0.95) };
}

double PresentedLatencyMeter::latestMs() const
{
    const std::lock_guard lock(m_mutex);
    return m_latencies.last().value_or(-1);
}

void PresentedLatencyMeter::reset()
{
    const std::lock_guard lock(m_mutex);
    // Stamps still on their way go too, or a frame set before the reset would be counted after it.
    m_setCaptureMs.reset();
    m_syncedCaptureMs.reset();
    m_latencies.clear();
}
