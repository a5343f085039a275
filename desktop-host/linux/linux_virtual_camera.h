// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/gst/gst_ptr.h"
#include "data/services/webrtc/media_stream.h"
#include "loopback_device_finder.h"
#include "virtual_camera_component.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

class VideoRenderer;
class VirtualCameraPipeline;

// Kestrova Camera on Linux: a PipeWire video source that the camera portal,
// browsers and OBS list, needing no root, and a V4L2 loopback device when
// the user made one with our label. It shows what the receiver shows: the
// stream of the received-video renderer, turned, mirrored and framed as the
// app says, and the fallback or waiting picture at the same rate whenever
// no received picture came for a moment, so the device never stops.
class LinuxVirtualCamera : public QObject, public VirtualCameraComponent {
public:
    // Follows whichever stream `received` shows; it may go first.
    explicit LinuxVirtualCamera(VideoRenderer &received, LoopbackDeviceFinder loopbackDevices = LoopbackDeviceFinder());
    ~LinuxVirtualCamera() override;

    VirtualCameraStatus status() override;
    void enable() override;
    void disable() override;
    const VirtualCameraPicture &picture() const override { return m_picture; }
    void show(const VirtualCameraPicture &picture) override;

    // Whether a PipeWire daemon listens for this user (its socket is there).
    static bool pipeWireRunning();
    // Whether GStreamer has the PipeWire output.
    static bool pipeWireInstalled();

private:
    void follow();
    void tick();
    // Builds the pipeline for `outputs`; false with the reason when it cannot start.
    bool startPipeline(bool pipeWire, const std::optional<QString> &loopbackDevice, QString &error);
    void makeStill();
    QString message(bool available, const std::optional<QString> &loopbackDevice) const;

    QPointer<VideoRenderer> m_received;
    LoopbackDeviceFinder m_loopbackDevices;
    VirtualCameraPicture m_picture;
    std::shared_ptr<VirtualCameraPipeline> m_pipeline;
    bool m_pipeWireOutput = false;
    std::optional<QString> m_loopbackOutput;
    MediaStreamPtr m_stream;
    GstBufferPtr m_still;
    QTimer m_ticks;
    // Why the outputs, or one of them, did not start or stopped.
    QString m_failure;
};
