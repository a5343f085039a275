// SPDX-License-Identifier: MIT
#include "linux_virtual_microphone.h"

#include "linux_virtual_camera.h"
#include "virtual_microphone_pipeline.h"

#include "data/services/video_renderer.h"

namespace {

// Received sound older than this counts as none and silence takes over: a
// camera that left, or a link that stalled, leaves a quiet microphone.
constexpr qint64 kLiveGapMs = 100;
// Silence goes out in pieces of this length, one a tick.
constexpr int kSilenceMs = 20;

} // namespace

LinuxVirtualMicrophone::LinuxVirtualMicrophone(VideoRenderer &received) : m_received(&received)
{
    connect(&received, &VideoRenderer::streamChanged, this, &LinuxVirtualMicrophone::follow);
    connect(&m_ticks, &QTimer::timeout, this, &LinuxVirtualMicrophone::tick);
    m_ticks.setTimerType(Qt::PreciseTimer);
}

LinuxVirtualMicrophone::~LinuxVirtualMicrophone()
{
    disable();
}

QVariantMap LinuxVirtualMicrophone::status()
{
    const bool enabled = m_pipeline != nullptr;
    const bool installed = LinuxVirtualCamera::pipeWireInstalled();
    const bool available = installed && LinuxVirtualCamera::pipeWireRunning();
    QString message;
    if (enabled)
        message = QStringLiteral("Kestrova Microphone is on: choose it as the microphone in your video app for the "
                                 "phone's sound.");
    else if (!installed)
        message = QStringLiteral("Kestrova Microphone needs PipeWire and GStreamer's PipeWire plug-in (package "
                                 "gstreamer1.0-pipewire).");
    else if (!available)
        message = QStringLiteral("Kestrova Microphone needs PipeWire, which is not running for this user.");
    else
        message = QStringLiteral("Turn on Kestrova Microphone to use the phone's sound in video apps.");
    if (!m_failure.isEmpty())
        message += QLatin1Char(' ') + m_failure;
    return {
        { QStringLiteral("available"), available },
        { QStringLiteral("enabled"), enabled },
        { QStringLiteral("message"), message },
    };
}

void LinuxVirtualMicrophone::enable()
{
    if (m_pipeline)
        return;
    m_failure.clear();
    if (!LinuxVirtualCamera::pipeWireInstalled() || !LinuxVirtualCamera::pipeWireRunning())
        return;
    auto pipeline = std::make_shared<VirtualMicrophonePipeline>();
    QString error;
    if (!pipeline->start(error)) {
        m_failure = QStringLiteral("It could not start: %1").arg(error);
        return;
    }
    m_pipeline = std::move(pipeline);
    m_pipeline->pushSilence(kSilenceMs);
    m_ticks.start(kSilenceMs);
    follow();
}

void LinuxVirtualMicrophone::disable()
{
    m_ticks.stop();
    if (m_stream)
        m_stream->setAudioTap({});
    m_stream.reset();
    if (m_pipeline)
        m_pipeline->stop();
    m_pipeline.reset();
}

void LinuxVirtualMicrophone::follow()
{
    const MediaStreamPtr stream = m_received && m_pipeline ? m_received->stream() : nullptr;
    if (stream == m_stream)
        return;
    if (m_stream)
        m_stream->setAudioTap({});
    m_stream = stream;
    if (m_stream)
        m_stream->setAudioTap(m_pipeline);
}

void LinuxVirtualMicrophone::tick()
{
    if (!m_pipeline)
        return;
    if (const std::optional<QString> error = m_pipeline->takeError()) {
        disable();
        m_failure = QStringLiteral("It stopped: %1").arg(*error);
        return;
    }
    if (!m_pipeline->liveWithin(kLiveGapMs))
        m_pipeline->pushSilence(kSilenceMs);
}
