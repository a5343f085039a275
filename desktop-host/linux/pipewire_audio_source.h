// SPDX-License-Identifier: MIT
#pragma once

#include "audio_ring.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_stream;
struct spa_hook;

// An audio source node of our own in the user's PipeWire graph: apps list it
// as a microphone, and each time the graph runs it, it hands over what
// waits, silence for what is missing. Driven by the graph's own cycle, it
// never stalls and never drives; nothing waits on a reader.
class PipeWireAudioSource {
public:
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;

    PipeWireAudioSource(QString nodeName, QString description);
    ~PipeWireAudioSource();

    PipeWireAudioSource(const PipeWireAudioSource &) = delete;
    PipeWireAudioSource &operator=(const PipeWireAudioSource &) = delete;

    // Main thread. False, with the reason in `error`, when the node could
    // not be made; it is then gone again.
    bool start(QString &error);
    void stop();

    // Any thread: interleaved 16-bit stereo at kRate, in the order heard.
    void write(const int16_t *samples, int frames);
    // Main thread: the first failure PipeWire reported since the last call.
    std::optional<QString> takeError();

private:
    // PipeWire's callbacks, in the source file: they need PipeWire's types.
    struct Callbacks;
    friend struct Callbacks;

    // PipeWire's realtime thread: one cycle's sound.
    void process();
    void fail(const QString &error);

    const QString m_nodeName;
    const QString m_description;
    AudioRing m_ring;
    pw_thread_loop *m_loop = nullptr;
    pw_context *m_context = nullptr;
    pw_core *m_core = nullptr;
    pw_stream *m_stream = nullptr;
    std::unique_ptr<spa_hook> m_coreListener;
    std::unique_ptr<spa_hook> m_streamListener;
    std::mutex m_errorLock;
    std::optional<QString> m_error;
};
