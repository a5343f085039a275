// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>

class VideoRenderer;

// Counts freezes a viewer would see: a frame that reaches the renderer more
// than 200 ms after the one before it. For benchmarks of weak links.
class FrameGapCounter {
public:
    FrameGapCounter() = default;
    ~FrameGapCounter();
    FrameGapCounter(const FrameGapCounter &) = delete;
    FrameGapCounter &operator=(const FrameGapCounter &) = delete;

    // Follows `renderer`'s frames from now on (a different one restarts).
    void watch(VideoRenderer *renderer);
    // Freezes since the last call.
    int takeFreezes();
    // The longest gap between frames that was a freeze since the last call,
    // in ms; 0 when there was none.
    qint64 takeLongestFreezeMs();

private:
    void onFrame();

    QPointer<VideoRenderer> m_renderer;
    QMetaObject::Connection m_connection;
    QElapsedTimer m_sinceLastFrame;
    int m_freezes = 0;
    qint64 m_longestFreezeMs = 0;
};
