// SPDX-License-Identifier: MIT
#pragma once

#include "presentation/widgets/video_frame_scaler.h"

#include <QQuickItem>
#include <QVideoFrame>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class QVideoSink;

// Draws the frames of its video sink inside itself, whole (fitted) or
// covering it (`cover`; the overflow is for the parent to clip), each
// converted on the CPU to the size it takes on the screen (see
// VideoFrameScaler): the video views where the window draws in software.
//
// Between the sink and the screen there is one slot, never a queue: a frame
// that a newer one replaces before the scene takes it is dropped and counted,
// and the frame the next synchronisation finds is the newest there is.
class VideoFrameItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVideoSink *videoSink READ videoSink CONSTANT)
    Q_PROPERTY(bool cover READ cover WRITE setCover NOTIFY coverChanged)

public:
    explicit VideoFrameItem(QQuickItem *parent = nullptr);
    ~VideoFrameItem() override;

    QVideoSink *videoSink() const { return m_sink.get(); }
    bool cover() const { return m_cover; }
    void setCover(bool cover);

    // Frames that reached the sink but never the scene.
    Q_INVOKABLE quint64 droppedFrames() const { return m_dropped; }
    // Frames the scene took.
    Q_INVOKABLE quint64 drawnFrames() const { return m_drawn; }

    // Where a frame of `frame` size sits in `bounds`, centred: whole inside
    // it, or covering it.
    static QRectF placed(QSizeF frame, QRectF bounds, bool cover);

Q_SIGNALS:
    void coverChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *) override;

private:
    void onFrame(const QVideoFrame &frame);

    std::unique_ptr<QVideoSink> m_sink;
    // Main thread; the scene graph reads them while the main thread waits.
    std::optional<QVideoFrame> m_pending;
    QVideoFrame m_shown;
    bool m_cover = false;
    quint64 m_dropped = 0;
    quint64 m_drawn = 0;

    // Render thread.
    VideoFrameScaler m_scaler;
    QSize m_textureSize;
};
