// SPDX-License-Identifier: MIT
#include "linux_virtual_camera.h"

#include "still_frame.h"
#include "virtual_camera_pipeline.h"

#include "data/services/video_renderer.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A received picture older than this counts as none: the still picture
// takes over, so a stalled link shows the waiting picture, not a frozen one.
constexpr qint64 kLiveGapMs = 500;

} // namespace

// Feeds the virtual camera's outputs with received pictures or, when none come, a still one.
// enable() starts the pipeline, prepares the still and starts the timer; follow() then gives the
// pipeline to the current stream as its frame tap, so live frames bypass this class. tick()
// collects pipeline errors and pushes the still once live pictures have stopped. A non-null
// m_pipeline is what "on" means to the other methods. disable() undoes it all and may be called in
// either state.
LinuxVirtualCamera::LinuxVirtualCamera(VideoRenderer &received, LoopbackDeviceFinder loopbackDevices)
    : m_received(&received), m_loopbackDevices(std::move(loopbackDevices))
{
    connect(&received, &VideoRenderer::streamChanged, this, &LinuxVirtualCamera::follow);
    connect(&m_ticks, &QTimer::timeout, this, &LinuxVirtualCamera::tick);
    // Qt's default coarse timer may be off by 5 percent; the still picture's rate hangs on this
    // one.
    m_ticks.setTimerType(Qt::PreciseTimer);
}

LinuxVirtualCamera::~LinuxVirtualCamera()
{
    // The stream may outlive this object, so the tap has to be taken off it here.
    disable();
}

bool LinuxVirtualCamera::pipeWireRunning()
{
    // A name such as pipewire-0 is looked up in the runtime directory, giving for example
    // /run/user/1000/pipewire-0; an absolute path is used as it stands. Only the file's existence
    // is tested, nothing connects.
    const QString remote = qEnvironmentVariable("PIPEWIRE_REMOTE", QStringLiteral("pipewire-0"));
    if (QDir::isAbsolutePath(remote))
        return QFileInfo::exists(remote);
    QString directory = qEnvironmentVariable("PIPEWIRE_RUNTIME_DIR");
    if (directory.isEmpty())
        directory = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !directory.isEmpty() && QFileInfo::exists(directory + QLatin1Char('/') + remote);
}

bool LinuxVirtualCamera::pipeWireInstalled()
{
    // The lookup hands us a reference, which adopt() takes over and releases. No element is
    // created.
    auto factory = GstObjectPtr<GstElementFactory>::adopt(gst_element_factory_find("pipewiresink"));
    return bool(factory);
}

VirtualCameraStatus LinuxVirtualCamera::status()
{
    const bool enabled = m_pipeline != nullptr;
    // While on, this is the output really in use, which is none if enable() had to fall back to
    // PipeWire alone. While off, each call searches anew, so a device made meanwhile shows up.
    const std::optional<QString> loopbackDevice = enabled ? m_loopbackOutput : m_loopbackDevices.find();
    const bool pipeWire = pipeWireInstalled();
    // The plug-in without a running daemon counts as installed but not as available, unless a
    // loopback device is there.
    const bool available = (pipeWire && pipeWireRunning()) || loopbackDevice;
    return {
        .available = available,
        .installed = pipeWire || loopbackDevice,
        .enabled = enabled,
        .message = message(available, loopbackDevice),
    };
}

QString LinuxVirtualCamera::message(bool available, const std::optional<QString> &loopbackDevice) const
{
    QStringList sentences;
    if (m_pipeline) {
        QStringList outputs;
        if (m_pipeWireOutput)
            outputs << QStringLiteral("a PipeWire camera for browsers and OBS");
        if (m_loopbackOutput)
            outputs << *m_loopbackOutput;
        // With both outputs this reads "... is on as a PipeWire camera for browsers and OBS and as
        // /dev/video10."
        sentences << QStringLiteral("Kestrova Camera is on as %1.").arg(outputs.join(QStringLiteral(" and as ")));
    } else if (!available) {
        sentences << (pipeWireInstalled()
                ? QStringLiteral("Kestrova Camera needs PipeWire, which is not running for this user, or a V4L2 "
                                 "loopback device.")
                : QStringLiteral("Kestrova Camera needs GStreamer's PipeWire plug-in (package gstreamer1.0-pipewire) "
                                 "or a V4L2 loopback device."));
    } else {
        sentences << QStringLiteral("Turn on Kestrova Camera to use it in video apps.");
    }
    if (!m_failure.isEmpty())
        sentences << m_failure;
    if (!loopbackDevice) {
        sentences << QStringLiteral("For apps that only open /dev/video devices, create one with: %1")
                         .arg(LoopbackDeviceFinder::creationCommand());
    }
    return sentences.join(QLatin1Char(' '));
}

bool LinuxVirtualCamera::startPipeline(bool pipeWire, const std::optional<QString> &loopbackDevice, QString &error)
{
    // Kept local until it has started: a failed attempt leaves the members untouched, and enable()
    // can try again with fewer outputs.
    auto pipeline
        = std::make_shared<VirtualCameraPipeline>(m_picture, VirtualCameraPipeline::Outputs { pipeWire, loopbackDevice });
    if (!pipeline->start(error))
        return false;
    m_pipeline = std::move(pipeline);
    m_pipeWireOutput = pipeWire;
    m_loopbackOutput = loopbackDevice;
    return true;
}

void LinuxVirtualCamera::enable()
{
    if (m_pipeline)
        return;
    m_failure.clear();
    const bool pipeWire = pipeWireInstalled() && pipeWireRunning();
    const std::optional<QString> loopbackDevice = m_loopbackDevices.find();
    // No failure is noted here, since message() already tells what is missing.
    if (!pipeWire && !loopbackDevice)
        return;
    QString error;
    // Both branches set m_failure, but only a successful second attempt leaves m_pipeline set,
    // which is what the check below goes by.
    if (!startPipeline(pipeWire, loopbackDevice, error)) {
        // A loopback device we may not open must not cost the PipeWire camera.
        if (pipeWire && loopbackDevice && startPipeline(true, std::nullopt, error))
            m_failure = QStringLiteral("%1 could not be used: %2").arg(*loopbackDevice, error);
        else
            m_failure = QStringLiteral("It could not start: %1").arg(error);
    }
    if (!m_pipeline)
        return;
    // Needs the pipeline, whose size the still must have, and must come before the first push.
    makeStill();
    // The outputs appear with their first frame; the device is there at once.
    m_pipeline->pushStill(m_still);
    // Whole milliseconds: 30 frames a second give 33.
    m_ticks.start(1000 / m_pipeline->frameRate());
    // The signal tells only of later changes; a stream already showing is picked up here.
    follow();
}

void LinuxVirtualCamera::disable()
{
    // The tap comes off before the pipeline stops, so the stream is not left feeding a stopped
    // one. m_failure stays, so status() can still tell why the camera went off.
    m_ticks.stop();
    if (m_stream)
        m_stream->setFrameTap({});
    m_stream.reset();
    if (m_pipeline)
        m_pipeline->stop();
    m_pipeline.reset();
    m_pipeWireOutput = false;
    m_loopbackOutput.reset();
}

void LinuxVirtualCamera::show(const VirtualCameraPicture &picture)
{
    // Stored even while off, so the next enable() starts with it.
    const VirtualCameraPicture before = std::exchange(m_picture, picture);
    if (!m_pipeline)
        return;
    // A new size or rate never rebuilds the node: a meeting app that opened
    // it would lose the camera in the middle of a call. The node keeps the
    // format it was turned on with and the picture is fitted into it.
    m_pipeline->setPicture(picture);
    if (picture.fallbackImagePath != before.fallbackImagePath)
        makeStill();
}

void LinuxVirtualCamera::makeStill()
{
    const QSize size = m_pipeline ? m_pipeline->size() : m_picture.size;
    m_still = StillFrame::toI420(StillFrame::picture(m_picture.fallbackImagePath, size));
}

void LinuxVirtualCamera::follow()
{
    // Null when the renderer is gone or the camera is off, which detaches the old stream below.
    const MediaStreamPtr stream = m_received && m_pipeline ? m_received->stream() : nullptr;
    if (stream == m_stream)
        return;
    if (m_stream)
        m_stream->setFrameTap({});
    m_stream = stream;
    if (m_stream)
        m_stream->setFrameTap(m_pipeline);
}

void LinuxVirtualCamera::tick()
{
    if (!m_pipeline)
        return;
    if (const std::optional<QString> error = m_pipeline->takeError()) {
        // This resets m_pipeline, so the method must return before the push below. The error text
        // is a copy of its own and outlives the pipeline.
        disable();
        m_failure = QStringLiteral("It stopped: %1").arg(*error);
        return;
    }
    if (!m_pipeline->liveWithin(kLiveGapMs))
        m_pipeline->pushStill(m_still);
}
