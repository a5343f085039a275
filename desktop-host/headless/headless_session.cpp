// SPDX-License-Identifier: MIT
#include "headless/headless_session.h"

#include "application/session_controller.h"
#include "application/session_settings.h"
#include "core/utils/printable_text.h"
#include "core/utils/run_detached.h"
#include "data/services/video_renderer.h"
#include "data/services/virtual_camera_service.h"
#include "domain/models/link_statuses.h"
#include "headless/headless_options.h"

#include <QPointer>

#include <cstdio>

namespace {

// Runs one controller session from a terminal and reports it as plain text or JSON events. run()
// waits for the settings, reports the current state, starts the video timer and calls the
// subclass's start(). From then on controller changes go through onChanged(), timer ticks through
// reportVideo() and input lines through handleCommand(), with virtual hooks where receiver and
// sender differ. Every way out goes through end(), which stops the controller before finished is
// emitted. Coroutines here hold a QPointer to the session and check it after a wait before
// touching members.
QString readableStatus(const LinkStatus &status)
{
    // Gives "ROLE PHASE: MESSAGE (ERROR)"; the role and the bracketed error are left out when the
    // status has none.
    QString line = status.role() ? linkRoleName(*status.role()) + QStringLiteral(" ") : QString();
    line += linkPhaseName(status.phase()) + QStringLiteral(": ") + status.message();
    if (status.error())
        line += QStringLiteral(" (") + *status.error() + QStringLiteral(")");
    return line;
}

} // namespace

HeadlessSession::HeadlessSession(SessionController &controller, bool json, bool stay, QObject *parent)
    : QObject(parent), m_controller(controller), m_json(json), m_stay(stay)
{
    // Only set up here; runTask() starts the timer once the settings are in.
    m_videoTimer.setInterval(1000);
    connect(&m_videoTimer, &QTimer::timeout, this, &HeadlessSession::reportVideo);
    connect(&m_controller, &SessionController::changed, this, &HeadlessSession::onChanged);
}

HeadlessSession::~HeadlessSession() = default;

void HeadlessSession::say(const QString &text) const
{
    const QByteArray line = text.toUtf8() + '\n';
    // In JSON mode the readable text goes to stderr, so a program reading stdout doesn't meet it.
    std::FILE *out = m_json ? stderr : stdout;
    std::fwrite(line.constData(), 1, line.size(), out);
    // A piped stdout is buffered in blocks; without the flush a reader could wait long for a line
    // already written.
    std::fflush(out);
}

void HeadlessSession::run()
{
    runDetached(runTask(), "running the headless session");
}

QCoro::Task<> HeadlessSession::runTask()
{
    // The session can be destroyed while the coroutine is suspended. The pointer lives in the
    // coroutine's frame and turns null then, so it can be tested where a member can't.
    QPointer<HeadlessSession> guard(this);
    try {
        co_await m_controller.ready();
    } catch (const std::exception &error) {
        // The controller starts with its defaults all the same.
        if (guard)
            say(QStringLiteral("Kestrova could not load its settings: %1").arg(QString::fromUtf8(error.what())));
    }
    if (!guard)
        co_return;
    // Reports the state as it stands now, without waiting for a change signal. What an earlier
    // signal already reported isn't said twice, because onChanged() compares first.
    onChanged();
    m_videoTimer.start();
    co_await runStart();
}

namespace {

// A start that ends here has nothing running: no server, no camera.
bool startFailed(SessionState state)
{
    return state == SessionState::failed;
}

} // namespace

// A start can fail in two ways, by throwing or by returning with the controller in the failed
// state; both lead to the same ending. A receiver's pair() comes through here too, so a failed
// restart also exits unless --stay was given.
QCoro::Task<> HeadlessSession::runStart()
{
    QPointer<HeadlessSession> guard(this);
    bool threw = false;
    try {
        co_await start();
    } catch (const std::exception &error) {
        // The status tells what failed where it can; this is for the rest.
        threw = true;
        if (guard)
            say(QStringLiteral("Kestrova: %1").arg(QString::fromUtf8(error.what())));
    }
    // The guard is tested first because the other tests read members. If quit came during the
    // start, m_ending is set and its exit code stands. A start that returned normally but left the
    // state failed has threw false and startFailed true, so it goes on to the failure handling.
    if (!guard || m_ending || (!threw && !startFailed(m_controller.state())))
        co_return;
    if (m_stay) {
        say(QStringLiteral("Kestrova: the start failed; waiting as asked (--stay)."));
        co_return;
    }
    say(QStringLiteral("Kestrova: the start failed; exiting."));
    end(HeadlessOptions::exitStartFailed);
}

QCoro::Task<> HeadlessSession::pair()
{
    say(QStringLiteral("Kestrova: only `kestrova receive` makes pairing links."));
    // Makes this a coroutine, though it never waits, so callers can await it like an override.
    co_return;
}

void HeadlessSession::statusChanged(const LinkStatus &)
{
}

// Compares the controller with what was last reported and tells only the differences, so it may be
// called any number of times.
void HeadlessSession::onChanged()
{
    const LinkStatus &status = m_controller.status();
    if (m_lastStatus != status) {
        m_lastStatus = status;
        if (m_json)
            m_writer.status(status, m_controller.state());
        else
            say(readableStatus(status));
        statusChanged(status);
    }
    if (m_controller.pictureStalled() != m_pictureStalled) {
        m_pictureStalled = m_controller.pictureStalled();
        if (m_json)
            m_writer.picture(m_pictureStalled, LinkMessages::waitingForVideo);
        else
            say(m_pictureStalled ? QStringLiteral("Picture: %1").arg(LinkMessages::waitingForVideo)
                                 : QStringLiteral("Picture: moving again"));
    }
    // Only a receiver's link is news: a camera was handed its link.
    const bool hosted = status.role() == LinkRole::receiver && m_controller.pairing();
    // Becomes empty when the hosted pairing goes away, which also clears m_lastLink; the same link
    // coming back later is announced again.
    const QString link = hosted ? m_controller.pairing()->uriText() : QString();
    if (link != m_lastLink) {
        m_lastLink = link;
        if (!link.isEmpty()) {
            const std::optional<CameraPageLink> &cameraPage = m_controller.cameraPageLink();
            if (m_json)
                m_writer.pairing(link, cameraPage);
            // Called in JSON mode as well, so an override has to check the mode itself before
            // printing.
            showPairingLink(link, cameraPage);
        }
    }
    // Runs on every call, even when nothing above differed; an override must do its own comparing.
    sessionChanged();
}

bool HeadlessSession::takeCommand(const QString &, const QString &)
{
    return false;
}

void HeadlessSession::sessionChanged()
{
}

void HeadlessSession::showPairingLink(const QString &link, const std::optional<CameraPageLink> &) const
{
    if (!m_json)
        say(QStringLiteral("Pairing link: %1").arg(link));
}

void HeadlessSession::reportVideo()
{
    VideoRenderer *renderer = videoRenderer();
    if (!renderer || !renderer->isInitialized())
        return;
    // Comes before the check for new frames, so the renderer is watched even on ticks that report
    // nothing.
    m_gaps.watch(renderer);
    const VideoRendererStatistics statistics = renderer->statistics();
    // A renderer restarts its count with each stream; only new frames count
    // as "arriving".
    const bool arriving = statistics.frames != m_lastFrames && statistics.frames > 0 && renderer->hasStream();
    m_lastFrames = statistics.frames;
    if (!arriving)
        return;
    JsonEventWriter::VideoStatistics video;
    video.frames = static_cast<long long>(statistics.frames);
    video.fps = statistics.framesPerSecond;
    video.width = renderer->videoWidth();
    video.height = renderer->videoHeight();
    video.quality = videoQuality();
    video.latencyP50Ms = statistics.latencyP50Ms;
    video.latencyP95Ms = statistics.latencyP95Ms;
    // Taken only on a tick that reports; the early returns above leave them alone.
    video.freezes = m_gaps.takeFreezes();
    video.longestFreezeMs = m_gaps.takeLongestFreezeMs();
    if (m_latencySamples) {
        // A new stream restarts the renderer's count.
        if (statistics.stampedFrames < m_lastStampedFrames)
            m_lastStampedFrames = 0;
        video.latencySamplesMs = renderer->latenciesSince(m_lastStampedFrames);
        m_lastStampedFrames = statistics.stampedFrames;
    }
    // The JSON event carries everything gathered; the text line below leaves out freezes and
    // single samples.
    if (m_json) {
        m_writer.video(video);
        return;
    }
    QString line = QStringLiteral("Video: %1x%2 at %3 fps, %4 frames")
                       .arg(video.width)
                       .arg(video.height)
                       .arg(video.fps, 0, 'f', 1)
                       .arg(video.frames);
    if (video.quality)
        line += QStringLiteral(", quality %1").arg(*video.quality);
    if (video.latencyP50Ms && video.latencyP95Ms)
        line += QStringLiteral(", latency p50 %1 ms, p95 %2 ms")
                    .arg(*video.latencyP50Ms, 0, 'f', 0)
                    .arg(*video.latencyP95Ms, 0, 'f', 0);
    say(line);
}

// Returns without waiting for the command, so the next one can arrive while this one is still
// suspended.
void HeadlessSession::handleCommand(const QString &command, const QString &argument)
{
    runDetached(runCommand(command, argument), "running a command");
}

QCoro::Task<> HeadlessSession::switchVirtualDevice(bool camera, bool on)
{
    QPointer<HeadlessSession> guard(this);
    SessionSettings &settings = m_controller.settings();
    if (camera)
        co_await settings.setVirtualCameraEnabled(on);
    else
        co_await settings.setVirtualMicrophoneEnabled(on);
    if (!guard)
        co_return;
    // Reads the setting back, so the report tells what is in force and not what was asked for.
    const bool enabled = camera ? settings.virtualCameraEnabled() : settings.virtualMicrophoneEnabled();
    QString message;
    // The local copy keeps the service alive across the waits below. Without a service the message
    // stays empty and only on or off is reported.
    if (const std::shared_ptr<VirtualCameraService> service = m_virtualCameraStatus) {
        try {
            QVariantMap status;
            if (camera)
                status = co_await service->getStatus();
            else
                status = co_await service->getMicrophoneStatus();
            message = status.value(QStringLiteral("message")).toString();
        } catch (...) {
            // The state alone is still worth reporting.
        }
        if (!guard)
            co_return;
    }
    const QString name = camera ? QStringLiteral("Kestrova Camera") : QStringLiteral("Kestrova Microphone");
    if (m_json)
        m_writer.virtualDevice(camera ? "virtualCamera" : "virtualMicrophone", enabled, message);
    else
        say(QStringLiteral("%1 is %2.").arg(name, enabled ? QStringLiteral("on") : QStringLiteral("off"))
            + (message.isEmpty() ? QString() : QLatin1Char(' ') + message));
}

// Takes its strings by value: the caller's may be gone by the time a suspended command resumes.
QCoro::Task<> HeadlessSession::runCommand(QString command, QString argument)
{
    // A known word with a missing or wrong argument, such as "quality" alone, isn't caught here;
    // it falls through to takeCommand() and, if that declines, to the unknown command message.
    if (command == QLatin1String("quality") && !argument.isEmpty()) {
        co_await changeQuality(argument);
    } else if (command == QLatin1String("pair")) {
        co_await pair();
    } else if (command == QLatin1String("stop")) {
        co_await m_controller.stop();
    } else if ((command == QLatin1String("virtual-camera") || command == QLatin1String("virtual-microphone"))
        && (argument == QLatin1String("on") || argument == QLatin1String("off"))) {
        co_await switchVirtualDevice(command == QLatin1String("virtual-camera"), argument == QLatin1String("on"));
    } else if (command == QLatin1String("quit")) {
        end(HeadlessOptions::exitEnded);
    } else if (takeCommand(command, argument)) {
    } else {
        say(QStringLiteral("Kestrova: unknown command \"%1\" (quality ID, pair, virtual-camera on|off, "
                           "virtual-microphone on|off, zoom, torch, focus, exposure, white-balance, point, stop, quit)")
                .arg(printableText(command)));
    }
}

void HeadlessSession::setVirtualCameraStatus(std::shared_ptr<VirtualCameraService> service)
{
    m_virtualCameraStatus = std::move(service);
}

void HeadlessSession::end(int exitCode)
{
    // The first call decides the exit code; later ones do nothing, so finished isn't emitted
    // twice.
    if (m_ending)
        return;
    m_ending = true;
    runDetached(endTask(exitCode), "ending the session");
}

QCoro::Task<> HeadlessSession::endTask(int exitCode)
{
    QPointer<HeadlessSession> guard(this);
    m_videoTimer.stop();
    std::exception_ptr failure;
    try {
        co_await m_controller.stop();
    } catch (...) {
        // Kept for later, so that a failing stop still lets finished go out and the exception then
        // reaches runDetached().
        failure = std::current_exception();
    }
    if (guard)
        Q_EMIT finished(exitCode);
    if (failure)
        std::rethrow_exception(failure);
}
