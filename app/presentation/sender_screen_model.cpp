// SPDX-License-Identifier: MIT
#include "presentation/sender_screen_model.h"
#include "presentation/screen_backend.h"

#include "application/describe_error.h"
#include "application/quality_choice.h"
#include "application/session_controller.h"
#include "application/session_settings.h"
#include "core/utils/run_detached.h"
#include "data/services/qr/qr_code_viewfinder.h"
#include "data/services/video_renderer.h"
#include "domain/errors/format_error.h"
#include "domain/models/link_statuses.h"
#include "presentation/camera_blackout.h"

namespace {

// Shared by every camera screen for the life of the process: a failure that
// was announced stays announced when the screen is built again.
std::optional<QString> lastReportedError;

} // namespace

// Decides which camera view shows and runs the scanning camera, the start of a session and the
// failure notices around it. Links arrive from the route, typing or a scanned code and meet in
// startWith, which sets m_busy, frees the scanning camera and then starts the sender. Controller,
// transport and link changes go through onControllerChanged, which re-evaluates everything derived
// from them. Coroutines check a QPointer to this after waiting, because the screen can close
// meanwhile.
SenderScreenModel::SenderScreenModel(QObject *parent) : QObject(parent), m_blackout(new CameraBlackout(this))
{
    connect(m_blackout, &CameraBlackout::changed, this, &SenderScreenModel::changed);
}

// Defined here because destroying the unique_ptr needs the full QrCodeViewfinder type, which the
// header only declares.
SenderScreenModel::~SenderScreenModel() = default;

QObject *SenderScreenModel::app() const
{
    return m_app;
}

void SenderScreenModel::setApp(QObject *root)
{
    if (m_app == root)
        return;
    m_app = root;
    // A cross-cast from QObject: a root that is not a ScreenBackend gives null, and the controller
    // is then cleared.
    const ScreenBackend *app = dynamic_cast<const ScreenBackend *>(root);
    // A viewfinder set earlier is kept, so one can be supplied before the app is.
    if (app && !m_viewfinder)
        setViewfinder(app->makeViewfinder());
    setController(app ? app->session() : nullptr);
}

void SenderScreenModel::setViewfinder(std::unique_ptr<QrCodeViewfinder> viewfinder)
{
    m_viewfinder = std::move(viewfinder);
    if (m_viewfinder) {
        m_viewfinder->setListener(this);
        // The sink may have been set before the viewfinder existed; setViewfinderSink covers the
        // opposite order.
        m_viewfinder->setVideoSink(m_viewfinderSink);
    }
    updateViewfinder();
    Q_EMIT changed();
}

void SenderScreenModel::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    updateViewfinder();
    Q_EMIT changed();
}

void SenderScreenModel::setViewfinderSink(QVideoSink *sink)
{
    if (m_viewfinderSink == sink)
        return;
    m_viewfinderSink = sink;
    if (m_viewfinder)
        m_viewfinder->setVideoSink(sink);
    Q_EMIT videoSinkChanged();
}

void SenderScreenModel::setController(SessionController *controller)
{
    if (m_controller == controller)
        return;
    // Both links go before the pointer changes, so the former controller and its renderer no
    // longer reach this model.
    QObject::disconnect(m_controllerConnection);
    QObject::disconnect(m_streamConnection);
    m_controller = controller;
    if (controller) {
        m_controllerConnection
            = connect(controller, &SessionController::changed, this, &SenderScreenModel::onControllerChanged);
        if (VideoRenderer *renderer = controller->localRenderer())
            m_streamConnection = connect(renderer, &VideoRenderer::streamChanged, this, &SenderScreenModel::changed);
    }
    handOverVideoSink();
    onControllerChanged();
}

QString SenderScreenModel::transportName() const
{
    return linkTransportName(m_transport);
}

void SenderScreenModel::setTransportName(const QString &name)
{
    // An unknown name counts as Wi-Fi.
    const LinkTransport transport = linkTransportFromName(name).value_or(LinkTransport::wifi);
    if (transport == m_transport)
        return;
    m_transport = transport;
    // The transport helps choose the view, so the viewfinder and blackout must be re-evaluated as
    // well.
    onControllerChanged();
}

QVariant SenderScreenModel::pairingValue() const
{
    return m_pairing ? QVariant::fromValue(*m_pairing) : QVariant();
}

void SenderScreenModel::setPairingValue(const QVariant &value)
{
    // The type is checked first because the cast reads the raw storage; any other value clears the
    // link.
    if (value.metaType() == QMetaType::fromType<PairingInfo>())
        m_pairing = *static_cast<const PairingInfo *>(value.constData());
    else
        m_pairing.reset();
    onControllerChanged();
}

void SenderScreenModel::setVideoSink(QVideoSink *sink)
{
    if (m_videoSink == sink)
        return;
    m_videoSink = sink;
    handOverVideoSink();
    Q_EMIT videoSinkChanged();
}

void SenderScreenModel::handOverVideoSink()
{
    // Whichever of sink and controller arrives second completes the hand-over.
    if (m_videoSink && m_controller && m_controller->localRenderer())
        m_controller->localRenderer()->setVideoSink(m_videoSink);
}

void SenderScreenModel::onControllerChanged()
{
    // Uses the same view() as the blackout below, so the scanner and the blackout follow one
    // decision.
    updateViewfinder();
    if (view() == QLatin1String("workspace"))
        m_blackout->begin();
    else
        m_blackout->end();
    reportStatusError();
    Q_EMIT changed();
}

// ---------------------------------------------------------------- state

QString SenderScreenModel::view() const
{
    if (m_controller) {
        const LinkStatus &status = m_controller->status();
        // A camera session outranks a handed-over link. A failed session is not idle either, so it
        // stays in the workspace, where its failure can show.
        if (status.role() == LinkRole::camera && status.phase() != LinkPhase::idle)
            return QStringLiteral("workspace");
    }
    if (m_pairing)
        return QStringLiteral("progress");
    return m_transport == LinkTransport::usb ? QStringLiteral("usbWaiting") : QStringLiteral("scanner");
}

QString SenderScreenModel::phase() const
{
    return linkPhaseName(m_controller ? m_controller->status().phase() : LinkPhase::idle);
}

QString SenderScreenModel::statusMessage() const
{
    return m_controller ? m_controller->status().message() : QString();
}

bool SenderScreenModel::isFailed() const
{
    return m_controller && m_controller->status().phase() == LinkPhase::failed;
}

QString SenderScreenModel::bannerAction() const
{
    const bool refused = m_controller && m_controller->status().error() == LinkErrorCodes::permissionDenied;
    return refused ? QStringLiteral("Open Settings") : QStringLiteral("Pair again");
}

bool SenderScreenModel::hasStream() const
{
    return m_controller && m_controller->localRenderer() && m_controller->localRenderer()->hasStream();
}

bool SenderScreenModel::isUsbLink() const
{
    if (!m_controller)
        return false;
    // Reads the link of the controller's session, not m_pairing, which holds only what the route
    // handed over.
    const std::optional<PairingInfo> &pairing = m_controller->pairing();
    return pairing && pairing->transport() == LinkTransport::usb;
}

QString SenderScreenModel::qualityLabel() const
{
    return m_controller ? m_controller->qualityChoice().label() : QString();
}

QVariantList SenderScreenModel::qualityEntries() const
{
    QVariantList entries;
    if (!m_controller)
        return entries;
    const QString current = m_controller->qualityChoice().quality();
    for (const CameraQualityProfile *profile : m_controller->qualityChoice().available()) {
        entries.append(QVariantMap {
            { QStringLiteral("id"), profile->id },
            { QStringLiteral("label"), profile->label },
            { QStringLiteral("description"), profile->description },
            { QStringLiteral("current"), profile->id == current },
        });
    }
    return entries;
}

bool SenderScreenModel::audioEnabled() const
{
    return m_controller && m_controller->settings().audioEnabled();
}

bool SenderScreenModel::isScanning() const
{
    return m_viewfinder && m_viewfinder->state() == QrCodeViewfinder::State::running;
}

QString SenderScreenModel::scanHint() const
{
    // Having no viewfinder counts as an unavailable one, so both end at the advice to enter the
    // link.
    const auto state = m_viewfinder ? m_viewfinder->state() : QrCodeViewfinder::State::unavailable;
    switch (state) {
    case QrCodeViewfinder::State::running:
        return QStringLiteral("Hold the pairing code from Kestrova Receiver up to this camera.");
    case QrCodeViewfinder::State::opening:
        return QStringLiteral("Opening the camera…");
    case QrCodeViewfinder::State::off:
    case QrCodeViewfinder::State::unavailable:
        break;
    }
    return QStringLiteral("No camera found: enter the pairing link instead.");
}

// ---------------------------------------------------------------- scanning

void SenderScreenModel::updateViewfinder()
{
    if (!m_viewfinder)
        return;
    // Only an off viewfinder is started, so an unavailable one is not retried from here. When
    // unwanted, any state but off is stopped, including one still opening.
    const QrCodeViewfinder::State state = m_viewfinder->state();
    if (viewfinderWanted() && state == QrCodeViewfinder::State::off) {
        // On the next turn of the event loop: QML sets the screen's link
        // after its app, and a screen that opens on a link must not blink
        // the camera on and off.
        if (!std::exchange(m_viewfinderStartQueued, true))
            QMetaObject::invokeMethod(this, &SenderScreenModel::startViewfinder, Qt::QueuedConnection);
    } else if (!viewfinderWanted() && state != QrCodeViewfinder::State::off) {
        runDetached(m_viewfinder->stop(), "closing the scanning camera");
    }
}

bool SenderScreenModel::viewfinderWanted() const
{
    // m_busy matters because the view can still be "scanner" while a typed or scanned link is
    // starting.
    return m_shown && !m_busy && view() == QLatin1String("scanner");
}

void SenderScreenModel::startViewfinder()
{
    // Cleared before the checks, so a later update can queue another start even if this one does
    // nothing.
    m_viewfinderStartQueued = false;
    // Asked again because the view, the busy flag or the viewfinder may have changed since the
    // call was queued.
    if (m_viewfinder && viewfinderWanted() && m_viewfinder->state() == QrCodeViewfinder::State::off) {
        // A code read in an earlier scan may be taken again after reopening.
        m_scannedTexts.clear();
        m_viewfinder->start();
    }
}

void SenderScreenModel::onViewfinderStateChanged()
{
    Q_EMIT changed();
}

void SenderScreenModel::onQrCodeRead(const QString &text)
{
    // Successive frames show the same code: only its first reading counts,
    // as one typed link, whether it starts or fails to parse.
    if (m_busy || m_scannedTexts.contains(text))
        return;
    // Recorded before connecting, so a code that fails to parse does not raise its error on every
    // frame.
    m_scannedTexts.insert(text);
    connectLink(text);
}

// ---------------------------------------------------------------- starting

void SenderScreenModel::handOver()
{
    if (!m_pairing)
        return;
    if (m_pairing->transport() == LinkTransport::usb) {
        if (!m_busy)
            startWith(*m_pairing);
        return;
    }
    // Keeps a copy for confirm, so the link started is the one named in the question even if
    // m_pairing changes before the answer.
    m_awaitingConfirmation = m_pairing;
    const QString host = m_pairing->host();
    Q_EMIT confirmationRequested(QStringLiteral("Connect to Camera?"),
        QStringLiteral("Do you want to connect to %1:%2 and start sharing your camera and microphone?")
            .arg(host)
            .arg(m_pairing->port()),
        QStringLiteral("Connect to %1 and start camera").arg(host));
}

void SenderScreenModel::confirm(bool yes)
{
    // Only the first answer counts: a second click on the button finds
    // nothing left to confirm.
    const std::optional<PairingInfo> pairing = std::exchange(m_awaitingConfirmation, std::nullopt);
    // A start may have begun from another link while the question was open; the answer is then
    // dropped.
    if (!yes || !pairing || m_busy)
        return;
    startWith(*pairing);
}

void SenderScreenModel::connectLink(const QString &text)
{
    if (m_busy || text.trimmed().isEmpty())
        return;
    try {
        const PairingInfo pairing = PairingInfo::parse(text);
        startWith(pairing);
    } catch (const FormatError &error) {
        // A malformed link only sets the error text; the session and the busy flag stay as they
        // were.
        m_error = error.text();
        Q_EMIT changed();
    }
}

void SenderScreenModel::startWith(const PairingInfo &pairing)
{
    // Must be set before updateViewfinder: it makes the viewfinder unwanted, so the camera starts
    // closing, and it blocks further starts until runStart ends.
    m_busy = true;
    m_error.reset();
    updateViewfinder();
    Q_EMIT changed();
    runDetached(runStart(pairing), "starting the camera");
}

// The link is taken by value because it must outlive the caller across the waits.
QCoro::Task<> SenderScreenModel::runStart(PairingInfo pairing)
{
    QPointer<SenderScreenModel> self(this);
    QPointer<SessionController> controller(m_controller);
    std::optional<QString> failure;
    // The session opens the camera next: it must find it free.
    if (QrCodeViewfinder *viewfinder = m_viewfinder.get()) {
        // updateViewfinder may already have asked for a stop, but detached; only this await holds
        // the session back until the stop has finished.
        co_await viewfinder->stop();
        if (!self)
            co_return;
    }
    // With no controller nothing starts; the code below still clears the busy flag.
    if (controller) {
        try {
            co_await controller->startSender(pairing);
        } catch (...) {
            // Kept in a local until self has been checked, since m_error belongs to a model that
            // may be gone.
            failure = describeError(std::current_exception());
        }
    }
    if (!self)
        co_return;
    // Cleared before updateViewfinder, or the scanner could not resume when its view still shows
    // after the attempt.
    m_busy = false;
    if (failure)
        m_error = failure;
    updateViewfinder();
    Q_EMIT changed();
}

void SenderScreenModel::reset()
{
    if (m_controller)
        runDetached(runReset(), "pairing again");
}

QCoro::Task<> SenderScreenModel::runReset()
{
    QPointer<SenderScreenModel> self(this);
    co_await m_controller->stop();
    if (!self)
        co_return;
    // Reached only if stop did not throw; otherwise the old error remains.
    m_error.reset();
    Q_EMIT changed();
}

void SenderScreenModel::retry()
{
    if (!m_controller)
        return;
    // A spent code cannot be tried again: back to the scanner for the
    // receiver's new one.
    if (m_controller->isPairingSpent() && m_controller->pairing()
        && m_controller->pairing()->transport() == LinkTransport::wifi) {
        reset();
        return;
    }
    // A spent USB link also comes here, because only Wi-Fi needs a fresh code.
    runDetached(m_controller->retrySender(), "retrying the camera");
}

void SenderScreenModel::stop()
{
    if (m_controller)
        runDetached(m_controller->stop(), "stopping the camera");
}

void SenderScreenModel::setQuality(const QString &id)
{
    if (m_controller)
        runDetached(runSetQuality(id), "changing the camera quality");
}

QCoro::Task<> SenderScreenModel::runSetQuality(QString id)
{
    QPointer<SenderScreenModel> guard(this);
    std::exception_ptr failure;
    try {
        co_await m_controller->setQuality(id);
    } catch (...) {
        failure = std::current_exception();
    }
    // A camera that could not come back fails the session, which the status
    // notice tells; one that kept its quality stays live and says why here.
    if (guard && failure && !isFailed())
        Q_EMIT statusErrorReported(describeError(failure));
}

void SenderScreenModel::toggleAudio()
{
    // The new value is the opposite of the controller's setting at this moment; no copy is kept
    // here.
    if (m_controller)
        runDetached(m_controller->setAudioEnabled(!audioEnabled()), "switching the microphone");
}

void SenderScreenModel::switchCamera()
{
    if (m_controller)
        runDetached(m_controller->switchCamera(), "switching the camera");
}

// ---------------------------------------------------------------- notices

std::optional<QString> SenderScreenModel::reportStatusError()
{
    // No failure counts as an empty message, and that resets the record. Failing twice with the
    // same text announces it once; failing, recovering and failing again announces it twice.
    const std::optional<QString> message = isFailed() ? std::optional(statusMessage()) : std::nullopt;
    if (message == lastReportedError)
        return std::nullopt;
    // Stored before the signal, so a handler that leads back here finds the message already
    // reported.
    lastReportedError = message;
    if (message)
        Q_EMIT statusErrorReported(*message);
    return message;
}

void SenderScreenModel::forgetReportedError()
{
    lastReportedError.reset();
}
