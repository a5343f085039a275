// SPDX-License-Identifier: MIT
#include "headless/frame_gap_counter.h"

#include "data/services/video_renderer.h"

#include <algorithm>
#include <utility>

namespace {
constexpr qint64 kFreezeMs = 200;
} // namespace

FrameGapCounter::~FrameGapCounter()
{
    // The connected lambda captures this and has no context object, so the connection would
    // otherwise outlive the counter.
    QObject::disconnect(m_connection);
}

void FrameGapCounter::watch(VideoRenderer *renderer)
{
    if (renderer == m_renderer)
        return;
    QObject::disconnect(m_connection);
    m_renderer = renderer;
    // The first frame of the new renderer then has no predecessor and counts as no gap. Freezes
    // not yet taken are kept.
    m_sinceLastFrame.invalidate();
    if (renderer)
        m_connection = QObject::connect(renderer, &VideoRenderer::frameRendered, [this] { onFrame(); });
}

int FrameGapCounter::takeFreezes()
{
    return std::exchange(m_freezes, 0);
}

qint64 FrameGapCounter::takeLongestFreezeMs()
{
    return std::exchange(m_longestFreezeMs, 0);
}

void FrameGapCounter::onFrame()
{
    const qint64 gap = m_sinceLastFrame.isValid() ? m_sinceLastFrame.elapsed() : 0;
    // A gap of exactly 200 ms is not a freeze; 201 is.
    if (gap > kFreezeMs) {
        ++m_freezes;
        m_longestFreezeMs = std::max(m_longestFreezeMs, gap);
    }
    m_sinceLastFrame.start();
}
