// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/webrtc/media_stream.h"
#include "virtual_microphone_component.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class VideoRenderer;
class VirtualMicrophonePipeline;

// Kestrova Microphone on Linux: a PipeWire audio source that meeting apps
// list beside the computer's own microphones. It carries the sound of the
// stream the received-video renderer shows, and silence whenever none
// waits, so an app that opened it never sees it fail or stall.
class LinuxVirtualMicrophone : public QObject, public VirtualMicrophoneComponent {
public:
    // Follows whichever stream `received` shows; it may go first.
    explicit LinuxVirtualMicrophone(VideoRenderer &received);
    ~LinuxVirtualMicrophone() override;

    VirtualMicrophoneStatus status() override;
    void enable() override;
    void disable() override;

private:
    void follow();
    void tick();

    QPointer<VideoRenderer> m_received;
    std::shared_ptr<VirtualMicrophonePipeline> m_pipeline;
    MediaStreamPtr m_stream;
    QTimer m_ticks;
    // Why the output did not start or stopped.
    QString m_failure;
};
