// SPDX-License-Identifier: MIT
#pragma once

#include "core/utils/latency_samples.h"
#include "data/services/video_renderer_statistics.h"
#include "data/services/webrtc/media_stream.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <qcoro/qcorotask.h>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include <QVideoSink>

// Shows one media stream: frames go to a QVideoSink that QML's VideoOutput
// draws (or to the renderer's own sink when no view is connected). Reports the
// frame size as it changes, and counts frames, frame rate and, for stamped
// test frames, the capture-to-renderer latency.
class VideoRenderer : public QObject {
    Q_OBJECT

public:
    explicit VideoRenderer(QObject *parent = nullptr);
    ~VideoRenderer() override;

    virtual QCoro::Task<> initialize();
    virtual QCoro::Task<> dispose();
    virtual bool isInitialized() const { return m_initialized; }

    // Attaching replaces any stream already shown; detaching leaves the view
    // empty. Both need an initialised renderer.
    virtual void attach(MediaStreamPtr stream);
    virtual void detach();
    virtual bool hasStream() const { return m_stream != nullptr; }
    virtual MediaStreamPtr stream() const { return m_stream; }

    virtual int videoWidth() const { return m_size.width(); }
    virtual int videoHeight() const { return m_size.height(); }
    virtual QSize videoSize() const { return m_size; }

    virtual VideoRendererStatistics statistics() const;
    // The latencies of the stamped frames after the first `stampedFrames`
    // ones, oldest first, as far as the most recent samples still hold them:
    // lets a caller take per-frame figures for a time window of its own.
    std::vector<double> latenciesSince(quint64 stampedFrames) const;
    virtual void resetStatistics();
    // The capture time (wall clock, ms) stamped in the frame last handed to
    // the sink; none when that frame carried no stamp. A window that draws the
    // sink reads it to time the frame up to its presentation.
    std::optional<qint64> lastFrameCaptureMs() const { return m_lastFrameCaptureMs; }

    // The sink frames go to: the view's when one is set, else our own.
    QVideoSink *videoSink() const;
    void setVideoSink(QVideoSink *sink);

Q_SIGNALS:
    // The frame size changed (the resize event the controller listens to).
    void resized();
    void streamChanged();
    void videoSinkChanged();
    // A frame reached the sink.
    void frameRendered();

private:
    void onFrame(const QVideoFrame &frame);

    bool m_initialized = false;
    bool m_disposed = false;
    MediaStreamPtr m_stream;
    QMetaObject::Connection m_frameConnection;
    std::unique_ptr<QVideoSink> m_ownSink;
    QPointer<QVideoSink> m_viewSink;
    QSize m_size;

    quint64 m_frames = 0;
    QElapsedTimer m_clock;
    std::deque<qint64> m_recentFrameTimes; // ms on m_clock, the last second or so
    LatencySamples m_latencies; // of stamped frames only
    std::optional<qint64> m_lastFrameCaptureMs;
};
