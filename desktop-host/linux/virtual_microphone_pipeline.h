// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/gst/gst_ptr.h"
#include "data/services/webrtc/media_stream_audio_tap.h"
#include "output_pipeline.h"
#include "pipewire_audio_source.h"

#include <QString>

#include <optional>

typedef struct _GstAppSink GstAppSink;

// The virtual microphone: the received sound enters as the engine decodes
// it, is brought to 48 kHz stereo, and waits for the PipeWire audio source
// that meeting apps list as a microphone. The node follows the graph's
// clock: it never drives the graph, so an app reading it with a real
// microphone beside it keeps its own pace, and it says silence whenever no
// sound waits.
class VirtualMicrophonePipeline : public MediaStreamAudioTap {
public:
    // The node's name and description, as apps list it.
    static inline const QString nodeName = QStringLiteral("kestrova-microphone");
    static inline const QString description = QStringLiteral("Kestrova Microphone");

    VirtualMicrophonePipeline();
    ~VirtualMicrophonePipeline() override;

    VirtualMicrophonePipeline(const VirtualMicrophonePipeline &) = delete;
    VirtualMicrophonePipeline &operator=(const VirtualMicrophonePipeline &) = delete;

    // Main thread. False, with the reason in `error`, when the output could
    // not start; everything is then stopped.
    bool start(QString &error);
    void stop();

    // Engine thread: one piece of received sound, passed on at once.
    void onDecodedAudio(GstSample *sample) override;
    // Main thread: the first failure since the last call.
    std::optional<QString> takeError();

private:
    static QString describe();
    static GstFlowReturn onConverted(GstAppSink *sink, gpointer self);

    PipeWireAudioSource m_node;
    OutputPipeline m_converter;
    GstElementPtr m_live;
};
