// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/gst/gst_ptr.h"
#include "data/services/webrtc/media_stream_frame_tap.h"
#include "output_pipeline.h"
#include "virtual_camera_framing.h"
#include "virtual_camera_picture.h"

#include <QString>

#include <atomic>
#include <mutex>
#include <optional>

// The virtual camera's own pipeline. Received pictures enter where the
// engine decodes them and are turned, mirrored, cut and scaled on this
// pipeline's threads; still pictures (fallback, waiting) enter beside them
// already at the frame's size; one stream leaves for each output: a
// PipeWire video source and, where the user made one, a V4L2 loopback
// device. Every queue holds at most one or two frames and drops the oldest,
// so a slow consumer costs frames, never latency.
class VirtualCameraPipeline : public MediaStreamFrameTap {
public:
    struct Outputs {
        bool pipeWire = false;
        std::optional<QString> loopbackDevice;
    };

    // The node's name and description, as apps list it.
    static inline const QString nodeName = QStringLiteral("kestrova-camera");
    static inline const QString description = QStringLiteral("Kestrova Camera");

    VirtualCameraPipeline(const VirtualCameraPicture &picture, Outputs outputs);
    ~VirtualCameraPipeline() override;

    VirtualCameraPipeline(const VirtualCameraPipeline &) = delete;
    VirtualCameraPipeline &operator=(const VirtualCameraPipeline &) = delete;

    // Main thread. False, with the reason in `error`, when an output could
    // not start; the pipeline is then stopped.
    bool start(QString &error);
    void stop();

    // Main thread: the turn, mirror and framing of the following live
    // frames. The size and rate are fixed for the pipeline's life: a
    // consumer that opened the node keeps its format, and pictures of any
    // other size are fitted into it.
    void setPicture(const VirtualCameraPicture &picture);
    QSize size() const { return m_size; }
    int frameRate() const { return m_frameRate; }
    // Engine thread: one received picture, pushed on at once.
    void onDecodedSample(GstSample *sample) override;
    // Main thread: a still picture of the frame's size, as StillFrame makes it.
    void pushStill(const GstBufferPtr &frame);
    // Whether a received picture went out within the last `ms` milliseconds.
    bool liveWithin(qint64 ms) const;
    // Main thread: the first failure an output reported since the last call.
    std::optional<QString> takeError();

private:
    GstCapsPtr frameCaps() const;
    // `picture` with this node's size and rate, which its framing fills.
    VirtualCameraPicture inFormat(VirtualCameraPicture picture) const;
    void applyFraming(const VirtualCameraFraming &framing, QSize source);

    const QSize m_size;
    const int m_frameRate;
    OutputPipeline m_output;
    GstElementPtr m_live;
    GstElementPtr m_still;
    GstElementPtr m_flip;
    GstElementPtr m_crop;

    // Engine thread, with the picture set from the main thread.
    std::mutex m_mutex;
    VirtualCameraPicture m_picture;
    std::optional<VirtualCameraFraming> m_framing;
    QSize m_sourceSize;
    GstCapsPtr m_liveCaps;
    std::atomic<qint64> m_lastLiveMs { 0 };
};
