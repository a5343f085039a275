// SPDX-License-Identifier: MIT
#include "pipewire_audio_source.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <QDebug>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

// Offers a stereo source node to PipeWire and fills it from a ring. start() brings up the thread
// loop, context, core and stream in that order; stop() takes down whichever of them exist, so it
// also clears up after a start() that failed halfway. write() puts sound into m_ring at the
// sender's pace, and process() takes it out at the graph's. Errors arrive on PipeWire's thread and
// wait in m_error, under its own lock, until takeError() fetches them.
constexpr int kBytesPerFrame = 2 * PipeWireAudioSource::kChannels;
// Room for a stall of the engine's thread; more would only ever be dropped.
constexpr int kCapacityFrames = PipeWireAudioSource::kRate / 5;
// What may wait after a cycle took its share: one decoded piece (20 ms)
// arriving just before the cycle, and as much again for the engine's
// unevenness. Beyond it, the oldest goes.
constexpr int kKeepFrames = PipeWireAudioSource::kRate * 40 / 1000;
// A cycle that names no size gets a 20 ms share.
constexpr uint32_t kDefaultCycleFrames = PipeWireAudioSource::kRate / 50;

void initialisePipeWire()
{
    // Initialises the library once per process, however many sources start, and makes a concurrent
    // caller wait until it is done.
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

} // namespace

// Plain functions for PipeWire's C tables. `self` is the source given when the listener was added;
// being nested lets them reach its private methods.
struct PipeWireAudioSource::Callbacks {
    static void process(void *self) { static_cast<PipeWireAudioSource *>(self)->process(); }

    static void stateChanged(void *self, pw_stream_state, pw_stream_state state, const char *error)
    {
        if (state == PW_STREAM_STATE_ERROR)
            static_cast<PipeWireAudioSource *>(self)->fail(QString::fromUtf8(error ? error : "stream error"));
    }

    // `res` is a negative errno value, hence the sign change for strerror(): -32 becomes 32,
    // "Broken pipe".
    static void coreError(void *self, uint32_t id, int, int res, const char *message)
    {
        // The server going away ends the core; other errors name an object.
        if (id == PW_ID_CORE)
            static_cast<PipeWireAudioSource *>(self)->fail(
                QStringLiteral("PipeWire: %1").arg(QString::fromUtf8(message ? message : strerror(-res))));
    }

    static const pw_stream_events &streamEvents()
    {
        // Static because PipeWire keeps a pointer to the table instead of copying it. Events left
        // null are not delivered.
        static const pw_stream_events events = [] {
            pw_stream_events e {};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = stateChanged;
            e.process = Callbacks::process;
            return e;
        }();
        return events;
    }

    static const pw_core_events &coreEvents()
    {
        static const pw_core_events events = [] {
            pw_core_events e {};
            e.version = PW_VERSION_CORE_EVENTS;
            e.error = coreError;
            return e;
        }();
        return events;
    }
};

PipeWireAudioSource::PipeWireAudioSource(QString nodeName, QString description)
    : m_nodeName(std::move(nodeName)), m_description(std::move(description)), m_ring(kCapacityFrames, kChannels)
{
}

PipeWireAudioSource::~PipeWireAudioSource()
{
    stop();
}

bool PipeWireAudioSource::start(QString &error)
{
    if (m_loop)
        return true;
    initialisePipeWire();
    m_loop = pw_thread_loop_new("kestrova-audio", nullptr);
    // Null without a loop, so the check below covers both failures.
    m_context = m_loop ? pw_context_new(pw_thread_loop_get_loop(m_loop), nullptr, 0) : nullptr;
    if (!m_context || pw_thread_loop_start(m_loop) < 0) {
        error = QStringLiteral("PipeWire could not start its thread.");
        stop();
        return false;
    }
    // The loop's thread runs from here on, so calls on the core and stream need its lock.
    pw_thread_loop_lock(m_loop);
    m_core = pw_context_connect(m_context, nullptr, 0);
    if (!m_core) {
        // Saved first, since the calls that follow may change errno.
        const int reason = errno;
        // Must come before stop(), which waits for the loop's thread to end; that thread could not
        // finish while we held the lock.
        pw_thread_loop_unlock(m_loop);
        error = QStringLiteral("PipeWire is not reachable: %1").arg(QString::fromLocal8Bit(strerror(reason)));
        stop();
        return false;
    }
    // PipeWire links the hook into its own list, so it needs a fixed address and must last as long
    // as the core.
    m_coreListener = std::make_unique<spa_hook>();
    pw_core_add_listener(m_core, m_coreListener.get(), &Callbacks::coreEvents(), this);

    // Named variables, because the pointers taken from them are used up to the creation of the
    // stream.
    const QByteArray name = m_nodeName.toUtf8();
    const QByteArray label = m_description.toUtf8();
    // What makes it a microphone for PipeWire, PulseAudio clients and the
    // browsers. It links to nothing by itself: apps link to it.
    pw_properties *properties
        = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CLASS, "Audio/Source", PW_KEY_NODE_NAME,
            name.constData(), PW_KEY_NODE_DESCRIPTION, label.constData(), PW_KEY_APP_NAME, label.constData(), nullptr);
    // The stream takes over the properties, so they are not freed here, even on failure.
    m_stream = pw_stream_new(m_core, label.constData(), properties);
    if (!m_stream) {
        pw_thread_loop_unlock(m_loop);
        error = QStringLiteral("PipeWire did not make the node.");
        stop();
        return false;
    }
    m_streamListener = std::make_unique<spa_hook>();
    pw_stream_add_listener(m_stream, m_streamListener.get(), &Callbacks::streamEvents(), this);

    uint8_t podBuffer[1024];
    spa_pod_builder builder {};
    spa_pod_builder_init(&builder, podBuffer, sizeof(podBuffer));
    spa_audio_info_raw format {};
    format.format = SPA_AUDIO_FORMAT_S16_LE;
    format.rate = kRate;
    format.channels = kChannels;
    format.position[0] = SPA_AUDIO_CHANNEL_FL;
    format.position[1] = SPA_AUDIO_CHANNEL_FR;
    // The only format on offer, so what is agreed on is what process() writes. The result points
    // into podBuffer, which must last until the connect call returns.
    const spa_pod *params[] = { spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &format) };
    // Mapped buffers give process() memory it can write to; the realtime flag has it called on the
    // data thread instead of the loop's.
    const int connected = pw_stream_connect(m_stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
        pw_stream_flags(PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS), params, 1);
    pw_thread_loop_unlock(m_loop);
    // Success means only that the request was accepted; a later failure arrives through
    // stateChanged().
    if (connected < 0) {
        error = QStringLiteral("PipeWire refused the node: %1").arg(QString::fromLocal8Bit(strerror(-connected)));
        stop();
        return false;
    }
    return true;
}

void PipeWireAudioSource::stop()
{
    if (m_loop) {
        // The thread still runs, so the stream and then the core it belongs to go under the lock.
        // The lock is released before the thread is joined.
        pw_thread_loop_lock(m_loop);
        if (m_stream)
            pw_stream_destroy(m_stream);
        if (m_core)
            pw_core_disconnect(m_core);
        pw_thread_loop_unlock(m_loop);
        pw_thread_loop_stop(m_loop);
    }
    m_stream = nullptr;
    m_core = nullptr;
    // The context uses the loop and has to go before it. With the thread stopped, no lock is
    // needed.
    if (m_context)
        pw_context_destroy(m_context);
    m_context = nullptr;
    if (m_loop)
        pw_thread_loop_destroy(m_loop);
    m_loop = nullptr;
    // Last, as the stream and core had these hooks in their lists until they were destroyed.
    m_streamListener.reset();
    m_coreListener.reset();
}

void PipeWireAudioSource::write(const int16_t *samples, int frames)
{
    m_ring.write(samples, frames);
}

void PipeWireAudioSource::process()
{
    // With no free buffer the cycle is skipped and the ring keeps its sound.
    pw_buffer *buffer = pw_stream_dequeue_buffer(m_stream);
    if (!buffer)
        return;
    spa_data &data = buffer->buffer->datas[0];
    if (data.data) {
        uint32_t frames = data.maxsize / kBytesPerFrame;
        // A frame has 4 bytes, so 4096 bytes hold 1024 frames. A request for 256 gives 256 frames,
        // or 1024 bytes; no request gives 960, or 3840 bytes.
        frames = std::min(frames, buffer->requested ? uint32_t(buffer->requested) : kDefaultCycleFrames);
        // The count returned is not needed: silence fills the rest, so the whole share is valid.
        // For 256 frames, at most 256 + 1920 waiting frames survive the trim before the read.
        m_ring.read(static_cast<int16_t *>(data.data), int(frames), kKeepFrames);
        data.chunk->offset = 0;
        data.chunk->stride = kBytesPerFrame;
        data.chunk->size = frames * kBytesPerFrame;
    }
    // Handed back even when it had no memory, or the stream would run out of buffers.
    pw_stream_queue_buffer(m_stream, buffer);
}

void PipeWireAudioSource::fail(const QString &error)
{
    const std::lock_guard<std::mutex> guard(m_errorLock);
    // The first failure is kept until taken; later ones are often only its consequences.
    if (!m_error)
        m_error = error;
}

std::optional<QString> PipeWireAudioSource::takeError()
{
    const std::lock_guard<std::mutex> guard(m_errorLock);
    // Read and cleared under one lock, so a failure is handed out once.
    return std::exchange(m_error, std::nullopt);
}
