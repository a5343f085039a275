// SPDX-License-Identifier: MIT
#pragma once

#include "core/utils/latency_samples.h"

#include <QObject>
#include <QPointer>
#include <QtGlobal>

#include <mutex>
#include <optional>

class QQuickWindow;
class VideoRenderer;

// Capture-to-presented latency of stamped frames in a window. The capture
// stamp is taken when the renderer hands a frame to the video sink; the
// window's next scene-graph synchronisation takes that frame into the scene,
// and the buffer swap after it is the moment it reaches the screen. A frame
// replaced before any synchronisation was never shown and is not counted.
class PresentedLatencyMeter : public QObject {
    Q_OBJECT

public:
    struct Figures {
        quint64 frames = 0;
        std::optional<double> lastMs;
        std::optional<double> p50Ms;
        std::optional<double> p95Ms;
    };

    PresentedLatencyMeter(QQuickWindow &window, VideoRenderer &renderer, QObject *parent = nullptr);
    ~PresentedLatencyMeter() override;

    Figures figures() const;
    // The latest frame's figure for the stage's statistics line; -1 when no
    // stamped frame has been shown yet.
    Q_INVOKABLE double latestMs() const;
    void reset();

    // The one meter of the loaded window, for QML.
    static inline PresentedLatencyMeter *instance = nullptr;

private:
    // Main thread: a frame was handed to the sink.
    void onFrameSet();
    // Render thread (or the main thread with the basic render loop).
    void onSynchronized();
    void onSwapped();

    QPointer<VideoRenderer> m_renderer;
    mutable std::mutex m_mutex;
    std::optional<qint64> m_setCaptureMs;
    std::optional<qint64> m_syncedCaptureMs;
    LatencySamples m_latencies;
};
