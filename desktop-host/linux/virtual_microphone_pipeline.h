// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/gst/gst_ptr.h"
#include "data/services/webrtc/media_stream_audio_tap.h"
#include "output_pipeline.h"

#include <QString>

#include <atomic>
#include <optional>

// The virtual microphone's own pipeline: the received sound enters as the
// engine decodes it, silence enters beside it whenever none came for a
// moment, and one stream of 48 kHz stereo leaves as a PipeWire audio source
// that meeting apps list as a microphone. The node follows the graph's
// clock: it never drives the graph, so an app reading it with a real
// microphone beside it keeps its own pace.
class VirtualMicrophonePipeline : public MediaStreamAudioTap {
public:
    // The node's name and description, as apps list it.
    static inline const QString nodeName = QStringLiteral("kestrova-microphone");
    static inline const QString description = QStringLiteral("Kestrova Microphone");
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;

    VirtualMicrophonePipeline();
    ~VirtualMicrophonePipeline() override;

    VirtualMicrophonePipeline(const VirtualMicrophonePipeline &) = delete;
    VirtualMicrophonePipeline &operator=(const VirtualMicrophonePipeline &) = delete;

    // Main thread. False, with the reason in `error`, when the output could
    // not start; the pipeline is then stopped.
    bool start(QString &error);
    void stop();

    // Engine thread: one piece of received sound, pushed on at once.
    void onDecodedAudio(GstSample *sample) override;
    // Main thread: `ms` milliseconds of silence.
    void pushSilence(int ms);
    // Whether received sound went out within the last `ms` milliseconds.
    bool liveWithin(qint64 ms) const;
    // Main thread: the first failure the output reported since the last call.
    std::optional<QString> takeError();

private:
    static QString describe();

    OutputPipeline m_output;
    GstElementPtr m_live;
    GstElementPtr m_silence;
    std::atomic<qint64> m_lastLiveMs { 0 };
};
