// SPDX-License-Identifier: MIT
#include "application/session_controller.h"

#include "application/describe_error.h"
#include "application/receiver_display.h"
#include "application/session_renderers.h"
#include "application/session_settings.h"
#include "application/sessions/camera_session.h"
#include "application/sessions/link_release.h"
#include "application/sessions/receiver_session.h"
#include "application/settings_keys.h"
#include "core/utils/completer.h"
#include "core/utils/run_detached.h"
#include "data/platform/keep_awake.h"
#include "data/platform/settings_store.h"
#include "data/services/remembered/remembered_camera_store.h"
#include "data/services/signaling/signaling_service.h"
#include "data/services/usb/usb_bridge.h"
#include "data/services/usb/usb_bridge_channel.h"
#include "data/services/virtual_camera_service.h"
#include "domain/models/link_statuses.h"

#include <QDebug>
#include <QPointer>

namespace {

const std::optional<PairingInfo> noPairing;
const std::optional<CameraPageLink> noCameraPage;

} // namespace

// Members are built in the order the header declares them, not the order written here. The
// services come first because the others are made from them, and the context comes after the parts
// it refers to; moving a declaration can break this.
SessionController::SessionController(SessionServices services, QObject *parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_ready(new Completer(this)),
      m_settings(std::make_unique<SessionSettings>(*m_services.settings, *m_services.virtualCamera,
          *m_services.fallbackImages, static_cast<SessionSettingsListener &>(*this), m_services.defaultRole)),
      m_display(std::make_unique<ReceiverDisplay>(*m_services.settings, *m_services.virtualCamera,
          *m_services.usbBridge, static_cast<ReceiverDisplayListener &>(*this))),
      m_renderers(std::make_unique<SessionRenderers>(*m_services.localRenderer, *m_services.remoteRenderer)),
      m_usbChannel(std::make_unique<UsbBridgeChannel>(*m_services.messenger, *m_services.usbBridge)),
      m_rememberedCameras(std::make_unique<RememberedCameraStore>(*m_services.settings)),
      m_context { m_services, *m_settings, *m_display, m_qualityChoice, m_networkChoice, *m_renderers, m_phones,
          *m_rememberedCameras }
{
    // The bridge and the signaling service receive plain pointers, which the destructor takes
    // back.
    m_services.usbBridge->setListener(this);
    m_services.signaling->setRememberedCameras(m_rememberedCameras.get());
    connect(m_rememberedCameras.get(), &RememberedCameraStore::changed, this, &SessionController::changed);
    connect(m_services.remoteRenderer.get(), &VideoRenderer::resized, this, &SessionController::onRemoteRendererResized);
    // Comes last because the coroutine runs at once up to its first real wait, so the wiring above
    // must be in place. Its task is not awaited, which is why runStartUp() catches every failure
    // itself.
    runStartUp();
}

SessionController::~SessionController()
{
    // The session goes first, while the settings, display and context it was given still exist.
    // The pointers are withdrawn after it, so neither service is left with one to a destroyed
    // object.
    m_session.reset();
    m_services.usbBridge->setListener(nullptr);
    m_services.signaling->setRememberedCameras(nullptr);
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
        // The failure is set aside rather than handled here, so success and failure pass the same
        // guard check before m_ready is touched.
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    if (failure) {
        qWarning().noquote() << QStringLiteral("Kestrova start-up failed: %1").arg(describeError(failure));
        // The log line records the failure even if nobody waits; those who do wait in ready() have
        // it rethrown.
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
    // Must run before the display loads, or load() would read the very rotation that this removes.
    co_await m_display->migrateManualRotation();
    if (!guard)
        co_return;

    co_await m_settings->load();
    if (!guard)
        co_return;
    m_display->load();

    // The picture's values first: the virtual camera takes the selected
    // quality's size and rate when it is turned on and keeps them.
    co_await m_display->handOver();
    if (!guard)
        co_return;
    VirtualCameraService &virtualCamera = *m_services.virtualCamera;

    // Ids of earlier versions are resolved here only; the store keeps its
    // text until the quality is next saved.
    m_qualityChoice.choose(CameraQualityProfile::fromId(store.getString(SettingsKeys::quality)).id);
    co_await virtualCamera.setQuality(m_qualityChoice.quality());
    if (!guard)
        co_return;
    co_await virtualCamera.setFallbackImage(m_settings->fallbackImagePath());
    if (!guard)
        co_return;
    // Comes last so that the picture values, the quality and the fallback image have all been
    // handed over before the virtual camera may start.
    co_await m_settings->startVirtualCamera();
    if (guard)
        notify();
}

void SessionController::onRemoteRendererResized()
{
    const int width = m_services.remoteRenderer->videoWidth();
    const int height = m_services.remoteRenderer->videoHeight();
    m_display->setSourceSize(width, height);
    // The display and the quality rules get the same size, and one notification follows for both,
    // since neither call sends its own.
    m_qualityChoice.takeRenderedSize(width, height);
    notify();
}

// ---------------------------------------------------------------- state

SessionState SessionController::state() const
{
    return m_session ? m_session->state() : SessionState::idle;
}

const LinkStatus &SessionController::status() const
{
    return m_session ? m_session->status() : LinkStatuses::ready;
}

const std::optional<PairingInfo> &SessionController::pairing() const
{
    // Both sides of the conditional must have the same type. If they differed, it would build a
    // temporary, and the reference returned here would outlive it.
    return m_session ? m_session->pairing() : noPairing;
}

const std::optional<CameraPageLink> &SessionController::cameraPageLink() const
{
    const ReceiverSession *session = receiver();
    return session ? session->cameraPageLink() : noCameraPage;
}

bool SessionController::isPairingSpent() const
{
    const CameraSession *session = camera();
    return session && session->isPairingSpent();
}

ReceiverSession *SessionController::receiver() const
{
    // The cast is unchecked and rests on role(): a session that answers receiver has to be a
    // ReceiverSession. A new session class that reuses a role would break this, and camera() below
    // in the same way.
    return m_session && m_session->role() == LinkRole::receiver ? static_cast<ReceiverSession *>(m_session.get())
                                                                : nullptr;
}

CameraSession *SessionController::camera() const
{
    return m_session && m_session->role() == LinkRole::camera ? static_cast<CameraSession *>(m_session.get())
                                                              : nullptr;
}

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
    // The empty string makes ReceiverDisplay use the global keys, so settings changed before a
    // phone is selected become the ones every phone starts from.
    return m_phones.selected ? m_phones.selected->serial() : QString();
}

void SessionController::onSessionChanged()
{
    notify();
}

void SessionController::notify()
{
    // Sessions and detached tasks may still report while the teardown runs; this keeps them from
    // reaching the screens.
    if (m_disposed)
        return;
    Q_EMIT changed();
}

bool SessionController::pictureStalled() const
{
    const ReceiverSession *session = receiver();
    return session && session->pictureStalled();
}

void SessionController::setSessionState(LinkStatus status, std::optional<PairingInfo> pairing)
{
    // The old session is destroyed before the new one is made, so two never share the context's
    // renderers and services.
    endSession();
    if (status.role() == LinkRole::receiver) {
        const LinkTransport transport = pairing ? pairing->transport() : LinkTransport::wifi;
        m_session = std::make_unique<ReceiverSession>(transport, m_context, static_cast<SessionListener &>(*this));
    } else if (status.role() == LinkRole::camera) {
        m_session = std::make_unique<CameraSession>(pairing, m_context, static_cast<SessionListener &>(*this));
    }
    // A status with neither role makes no session: the given status goes unused and state()
    // answers idle.
    if (m_session)
        m_session->standAt(std::move(status), std::move(pairing));
    notify();
}

void SessionController::setSessionCameraControls(CameraControls controls)
{
    if (ReceiverSession *session = receiver())
        session->standWithCameraControls(std::move(controls));
}

void SessionController::setSelectedUsbDevice(UsbDevicePtr device)
{
    // Only memory changes here; the phone's own display settings are not read. From now on
    // displayDeviceSerial() names this phone.
    m_phones.selected = std::move(device);
    notify();
}

void SessionController::setUsbDevices(QList<UsbDevicePtr> devices)
{
    m_phones.devices = std::move(devices);
    notify();
}

// ---------------------------------------------------------------- teardown

void SessionController::endSession()
{
    // Moved out first: whatever the destructor sets off must already find
    // no session here.
    std::unique_ptr<LinkSession> ending = std::move(m_session);
    // The move left m_session null, so a call that comes back during destruction finds state()
    // idle and receiver() and camera() empty.
    ending.reset();
}

QCoro::Task<> SessionController::stop()
{
    endSession();
    // Screens turn idle at once instead of waiting for the link's services, whose release may take
    // a while.
    notify();
    co_await releaseLink();
}

QCoro::Task<> SessionController::releaseLink()
{
    QPointer<QObject> guard(this);
    co_await releaseLinkServices(m_context, guard);
    if (guard)
        m_pendingPairing.reset();
}

void SessionController::dispose()
{
    if (m_disposed)
        return;
    // Set before the session ends, because ending it may call back into notify(), which then stays
    // silent. It also makes a second call return at once.
    m_disposed = true;
    m_renderers->freeze();
    endSession();
    QPointer<SessionController> guard(this);
    runDetached(
        [](QPointer<SessionController> self) -> QCoro::Task<> {
            // The guard is passed as a parameter because a coroutine keeps its parameters in its
            // own frame. A capture would live in the lambda object, which is gone after this
            // statement while the coroutine may still be waiting.
            co_await self->releaseLink();
            // Checked again after the wait, as the controller may be destroyed meanwhile. The
            // renderers are disposed only once the link has let go.
            if (self)
                co_await self->m_renderers->dispose();
        }(guard),
        "disposing the session");
    // Listeners are dropped: whatever completes from now on reaches no one.
    disconnect(this, &SessionController::changed, nullptr, nullptr);
}

std::optional<PairingInfo> SessionController::takePendingPairing()
{
    // Hands the pairing over and empties the member in one step, so a second call gets none.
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
    const SessionState now = state();
    // The state is read after the save, so a session that started or ended during that wait is
    // judged as it now stands.
    const bool running = now == SessionState::preparing || now == SessionState::connecting || now == SessionState::live;
    // An idle or ended camera takes no lock here; for it only the saved setting changes.
    if (camera() && running) {
        if (keepOn)
            runDetached(m_services.keepAwake->enable(), "keeping the screen on");
        else
            runDetached(m_services.keepAwake->release(), "releasing the keep-awake lock");
    }
}
