// SPDX-License-Identifier: MIT
#include "linux_virtual_microphone.h"

#include "linux_virtual_camera.h"
#include "virtual_microphone_pipeline.h"

#include "data/services/video_renderer.h"

namespace {

// How often a failure of the output is looked for.
constexpr int kCheckMs = 250;

} // namespace

// Carries the received stream's sound to the virtual microphone. enable() starts the pipeline and
// follow() makes it the audio tap of the current stream, so sound goes from the stream straight to
// the pipeline. The timer moves no sound; it only lets tick() look for errors. As in the camera, a
// non-null m_pipeline means "on", and disable() may be called in either state.
LinuxVirtualMicrophone::LinuxVirtualMicrophone(VideoRenderer &received) : m_received(&received)
{
    connect(&received, &VideoRenderer::streamChanged, this, &LinuxVirtualMicrophone::follow);
    connect(&m_ticks, &QTimer::timeout, this, &LinuxVirtualMicrophone::tick);
}

LinuxVirtualMicrophone::~LinuxVirtualMicrophone()
{
    disable();
}

VirtualMicrophoneStatus LinuxVirtualMicrophone::status()
{
    const bool enabled = m_pipeline != nullptr;
    const bool available = LinuxVirtualCamera::pipeWireRunning();
    QString message;
    if (enabled)
        message = QStringLiteral("Kestrova Microphone is on: choose it as the microphone in your video app for the "
                                 "phone's sound.");
    else if (!available)
        message = QStringLiteral("Kestrova Microphone needs PipeWire, which is not running for this user.");
    else
        message = QStringLiteral("Turn on Kestrova Microphone to use the phone's sound in video apps.");
    // A failure outlasts the switch-off and is shown until the next enable() clears it.
    if (!m_failure.isEmpty())
        message += QLatin1Char(' ') + m_failure;
    return { .available = available, .enabled = enabled, .message = message };
}

void LinuxVirtualMicrophone::enable()
{
    if (m_pipeline)
        return;
    m_failure.clear();
    if (!LinuxVirtualCamera::pipeWireRunning())
        return;
    auto pipeline = std::make_shared<VirtualMicrophonePipeline>();
    QString error;
    if (!pipeline->start(error)) {
        m_failure = QStringLiteral("It could not start: %1").arg(error);
        return;
    }
    // Set only after a successful start, and before follow(), which attaches nothing without it.
    m_pipeline = std::move(pipeline);
    m_ticks.start(kCheckMs);
    follow();
}

void LinuxVirtualMicrophone::disable()
{
    m_ticks.stop();
    // Taken off before the pipeline stops, so the stream no longer feeds it.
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
    // The old stream lets go first; otherwise two streams would feed one pipeline.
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
        // Switches off fully, so status() reports the microphone as off and enable() can start
        // afresh.
        disable();
        m_failure = QStringLiteral("It stopped: %1").arg(*error);
        return;
    }
}
