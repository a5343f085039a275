// SPDX-License-Identifier: MIT
#include "application/session_controller.h"

#include "application/describe_error.h"
#include "application/link_start_deadline.h"
#include "application/peer_session.h"
#include "application/picture_stall_watch.h"
#include "application/receiver_display.h"
#include "application/session_renderers.h"
#include "application/session_settings.h"
#include "application/settings_keys.h"
#include "core/utils/completer.h"
#include "core/utils/run_detached.h"
#include "data/platform/keep_awake.h"
#include "data/platform/settings_error.h"
#include "data/platform/settings_store.h"
#include "data/services/fallback_image_service.h"
#include "data/services/signaling/signaling_service.h"
#include "data/services/usb/usb_bridge.h"
#include "data/services/usb/usb_bridge_channel.h"
#include "data/services/virtual_camera_service.h"
#include "data/services/webrtc/webrtc_service.h"
#include "domain/errors/state_error.h"
#include "domain/models/link_statuses.h"

#include <QDebug>
#include <QPointer>

namespace {

// Teardown goes on past a failed step: a half-closed link must never keep
// the next stage open.
QCoro::Task<> stopStep(const char *step, QCoro::Task<> running)
{
    try {
        co_await std::move(running);
    } catch (...) {
        qInfo().noquote() << QStringLiteral("Kestrova shutdown: %1 failed: %2")
                                 .arg(QString::fromUtf8(step), describeError(std::current_exception()));
    }
}

} // namespace

SessionController::SessionController(SessionServices services, QObject *parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_ready(new Completer(this)),
      m_status(LinkStatuses::ready),
      m_settings(std::make_unique<SessionSettings>(*m_services.settings, *m_services.virtualCamera,
          *m_services.fallbackImages, static_cast<SessionSettingsListener &>(*this), m_services.defaultRole)),
      m_display(std::make_unique<ReceiverDisplay>(*m_services.settings, *m_services.virtualCamera,
          *m_services.usbBridge, static_cast<ReceiverDisplayListener &>(*this))),
      m_peerSession(std::make_unique<PeerSession>(
          *m_services.webRtc, *m_services.signaling, static_cast<PeerSessionListener &>(*this))),
      m_renderers(std::make_unique<SessionRenderers>(*m_services.localRenderer, *m_services.remoteRenderer)),
      m_pictureWatch(std::make_unique<PictureStallWatch>(*m_services.clock, static_cast<PictureStallListener &>(*this))),
      m_linkStartDeadline(std::make_unique<LinkStartDeadline>(*m_services.clock, [this] { onLinkStartTimedOut(); })),
      m_usbChannel(std::make_unique<UsbBridgeChannel>(*m_services.messenger, *m_services.usbBridge))
{
    m_services.signaling->setListener(this);
    m_services.usbBridge->setListener(this);
    connect(m_services.remoteRenderer.get(), &VideoRenderer::resized, this, &SessionController::onRemoteRendererResized);
    connect(m_services.remoteRenderer.get(), &VideoRenderer::frameRendered, this,
        [this] { m_pictureWatch->frameArrived(); });
    runStartUp();
}

SessionController::~SessionController()
{
    m_services.signaling->setListener(nullptr);
    m_services.usbBridge->setListener(nullptr);
}

// ---------------------------------------------------------------- start-up

QCoro::Task<> SessionController::ready()
{
    co_await m_ready->wait();
}

bool SessionController::isReady() const
{
    return m_ready->isCompleted();
}

QCoro::Task<> SessionController::runStartUp()
{
    QPointer<SessionController> guard(this);
    std::exception_ptr failure;
    try {
        co_await initialize();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    if (failure) {
        qWarning().noquote() << QStringLiteral("Kestrova start-up failed: %1").arg(describeError(failure));
        m_ready->completeWithError(failure);
    } else {
        m_ready->complete();
    }
}

QCoro::Task<> SessionController::initialize()
{
    QPointer<SessionController> guard(this);
    co_await m_renderers->initialize();
    if (!guard)
        co_return;

    SettingsStore &store = *m_services.settings;
    co_await m_display->migrateManualRotation();
    if (!guard)
        co_return;

    co_await m_settings->load();
    if (!guard)
        co_return;
    m_display->load();

    co_await m_services.usbBridge->setVideoGravity(m_display->fillScreen());
    if (!guard)
        co_return;
    // The picture's values first: the virtual camera takes the selected
    // quality's size and rate when it is turned on and keeps them.
    VirtualCameraService &virtualCamera = *m_services.virtualCamera;
    co_await virtualCamera.setRotation(m_display->effectiveRotation());
    if (!guard)
        co_return;
    co_await virtualCamera.setMirror(m_display->mirrorPreview());
    if (!guard)
        co_return;
    co_await virtualCamera.setCropMode(m_display->cropMode());
    if (!guard)
        co_return;
    co_await virtualCamera.setCropGeometry(m_display->cropPosition(), m_display->freeCropRect());
    if (!guard)
        co_return;

    // Ids of earlier versions are resolved here only; the store keeps its
    // text until the quality is next saved.
    m_qualityChoice.choose(CameraQualityProfile::fromId(store.getString(SettingsKeys::quality)).id);
    co_await virtualCamera.setQuality(m_qualityChoice.quality());
    if (!guard)
        co_return;
    co_await virtualCamera.setFallbackImage(m_settings->fallbackImagePath());
    if (!guard)
        co_return;
    co_await m_settings->startVirtualCamera();
    if (guard)
        notify();
}

void SessionController::onRemoteRendererResized()
{
    const int width = m_services.remoteRenderer->videoWidth();
    const int height = m_services.remoteRenderer->videoHeight();
    m_display->setSourceSize(width, height);
    m_qualityChoice.takeRenderedSize(width, height);
    notify();
}

// ---------------------------------------------------------------- status

void SessionController::onSettingsChanged()
{
    notify();
}

void SessionController::onDisplayChanged()
{
    notify();
}

QString SessionController::displayDeviceSerial() const
{
    return m_selectedUsbDevice ? m_selectedUsbDevice->serial() : QString();
}

void SessionController::notify()
{
    if (m_disposed)
        return;
    followPicture();
    Q_EMIT changed();
}

void SessionController::followPicture()
{
    // Every change of status or stream ends here, so the watch runs exactly
    // while a receiver is live with a stream to show.
    const bool live = m_status.role() == LinkRole::receiver && m_status.phase() == LinkPhase::connected
        && m_services.remoteRenderer->hasStream();
    if (live)
        m_pictureWatch->start();
    else
        m_pictureWatch->stop();
}

bool SessionController::pictureStalled() const
{
    return m_pictureWatch->isStalled();
}

void SessionController::onPictureStallChanged()
{
    notify();
}

void SessionController::setStatus(LinkStatus status)
{
    m_status = std::move(status);
    const bool wifiLink = !m_pairing || m_pairing->transport() == LinkTransport::wifi;
    if (m_status.phase() == LinkPhase::connecting && wifiLink)
        m_linkStartDeadline->start();
    else
        m_linkStartDeadline->stop();
    notify();
}

void SessionController::fail(const QString &message, const QString &error)
{
    setStatus(LinkStatus(m_status.role(), LinkPhase::failed, message, error));
}

void SessionController::abandonLink(const QString &message, const QString &error)
{
    fail(message, error);
    m_peerSession->close();
    if (m_status.role() == LinkRole::receiver)
        m_renderers->detachRemote();
    runDetached(closeAbandonedLink(), "closing a link given up");
}

QCoro::Task<> SessionController::closeAbandonedLink()
{
    QPointer<SessionController> guard(this);
    // The pairing stays, so a retry knows where to go.
    co_await stopStep("closing the signalling", m_services.signaling->close());
    if (guard)
        co_await stopStep("closing WebRTC", m_services.webRtc->close());
}

void SessionController::onLinkStartTimedOut()
{
    if (m_status.phase() != LinkPhase::connecting)
        return;
    abandonLink(LinkMessages::sessionStartFailed,
        QStringLiteral("The video link did not come up within %1 seconds.").arg(LinkStartDeadline::kBound.count()));
}

void SessionController::setSessionState(LinkStatus status, std::optional<PairingInfo> pairing)
{
    m_pairing = std::move(pairing);
    m_cameraPageLink.reset();
    setStatus(std::move(status));
}

void SessionController::setSelectedUsbDevice(UsbDevicePtr device)
{
    m_selectedUsbDevice = std::move(device);
    notify();
}

void SessionController::setUsbDevices(QList<UsbDevicePtr> devices)
{
    m_usbDevices = std::move(devices);
    notify();
}

// ---------------------------------------------------------------- teardown

QCoro::Task<> SessionController::stop()
{
    QPointer<SessionController> guard(this);
    co_await stopMediaPipeline();
    if (!guard)
        co_return;
    setStatus(LinkStatuses::ready);
}

QCoro::Task<> SessionController::stopMediaPipeline()
{
    QPointer<SessionController> guard(this);
    ++m_sessionGeneration;
    // Whatever the other side still says belongs to no exchange any more.
    m_signalQueue.clear();
    m_peerSession->close();
    m_usbPhoneAway = false;
    m_usbResumeWhenPlugged = false;
    co_await stopStep("releasing the keep-awake lock", m_services.keepAwake->release());
    if (!guard)
        co_return;
    // The USB tunnels go before the server they lead to, so the phone is
    // never left with a tunnel to a closed port.
    co_await stopStep("stopping the USB link", m_services.usbBridge->stop());
    if (!guard)
        co_return;
    co_await stopStep("closing the signalling", m_services.signaling->close());
    if (!guard)
        co_return;
    co_await stopStep("closing WebRTC", m_services.webRtc->close());
    if (!guard)
        co_return;
    m_services.webRtc->routeOverNetwork();
    try {
        m_renderers->detachLocal();
        m_renderers->detachRemote();
    } catch (...) {
        qInfo().noquote() << "Kestrova shutdown: detaching the renderers failed:"
                          << describeError(std::current_exception());
    }
    m_pairing.reset();
    m_cameraPageLink.reset();
    m_pendingPairing.reset();
    m_display->endSession();
}

void SessionController::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_renderers->freeze();
    runDetached(disposeSequence(), "disposing the session");
    // Listeners are dropped: whatever completes from now on reaches no one.
    disconnect(this, &SessionController::changed, nullptr, nullptr);
}

QCoro::Task<> SessionController::disposeSequence()
{
    QPointer<SessionController> guard(this);
    co_await stopMediaPipeline();
    if (!guard)
        co_return;
    co_await m_renderers->dispose();
}

std::optional<PairingInfo> SessionController::takePendingPairing()
{
    return std::exchange(m_pendingPairing, std::nullopt);
}

// ---------------------------------------------------------------- settings

QCoro::Task<> SessionController::toggleKeepScreenOn()
{
    QPointer<SessionController> guard(this);
    const bool keepOn = !m_settings->keepScreenOn();
    co_await m_settings->setKeepScreenOn(keepOn);
    if (!guard)
        co_return;
    // Only a running camera holds the lock; the receiver never takes it.
    if (m_status.role() == LinkRole::camera && m_status.phase() != LinkPhase::failed) {
        if (keepOn)
            runDetached(m_services.keepAwake->enable(), "keeping the screen on");
        else
            runDetached(m_services.keepAwake->release(), "releasing the keep-awake lock");
    }
}
