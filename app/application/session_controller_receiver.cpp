// SPDX-License-Identifier: MIT
// The receiver's operations: starting a session on a transport (a start in
// flight is joined, a running one kept), the networks and phones to receive
// from, asking the camera for another quality; and what the USB half reports.
#include "application/session_controller.h"

#include "application/pairing_token.h"
#include "application/receiver_display.h"
#include "application/session_settings.h"
#include "application/sessions/camera_session.h"
#include "application/sessions/receiver_session.h"
#include "application/settings_keys.h"
#include "core/utils/completer.h"
#include "core/utils/run_detached.h"
#include "data/platform/settings_store.h"
#include "data/services/signaling/signaling_service.h"
#include "data/services/virtual_camera_service.h"

#include <QPointer>

// ---------------------------------------------------------------- start

QCoro::Task<> SessionController::startReceiver(LinkTransport transport)
{
    // Only a receiver on the same transport can be reused. Another transport, or a state other
    // than the three tested here, falls through to a fresh session.
    if (const ReceiverSession *running = receiver(); running && running->transport() == transport) {
        // A start in flight is joined; a receiver waiting or live is kept.
        const SessionState now = running->state();
        if (now == SessionState::preparing) {
            // The shared pointer keeps the completer alive even if the session that made it is
            // replaced during the wait. The wait ends when the first start has run its course,
            // which does not by itself mean the link is live.
            const std::shared_ptr<Completer> started = running->started();
            co_await started->wait();
            co_return;
        }
        if (now == SessionState::waiting || now == SessionState::live)
            co_return;
    }
    QPointer<SessionController> guard(this);
    endSession();
    // Made at once, so a second start finds it; it opens once the old
    // link's services are let go.
    m_session = std::make_unique<ReceiverSession>(transport, m_context, static_cast<SessionListener &>(*this));
    // Held weakly, because another start or a stop can end this session while the old link is
    // being released. The completer is taken now for the same reason.
    const QPointer<ReceiverSession> session = receiver();
    const std::shared_ptr<Completer> started = session->started();
    notify();
    co_await releaseLink();
    if (guard && session)
        co_await session->start(newPairingToken());
    // Completed even when the session was gone and never started, otherwise callers that joined
    // would wait for ever. Only a local is used, so this works without the controller.
    started->complete();
}

// Stops whatever runs and starts anew on the given transport. Use it when a setting read at start
// has changed, since startReceiver alone would keep a waiting or live receiver.
QCoro::Task<> SessionController::restartReceiver(LinkTransport transport)
{
    QPointer<SessionController> guard(this);
    // A receiver that waits keeps its link when started again: stop it first.
    co_await stop();
    if (guard)
        co_await startReceiver(transport);
}

QCoro::Task<> SessionController::refreshNetworkDevices()
{
    // The address is remembered before the list is reloaded, because loading may change the
    // selection.
    const std::optional<QString> before = m_networkChoice.selectedAddress();
    m_networkChoice.load(m_services.signaling->discoverNetworkDevices(), m_settings->preferredNetworkInterface());
    notify();
    // Only a receiver paired over Wi-Fi whose selected address changed is restarted. If the
    // address is the same, the list is refreshed and the link stays up.
    const std::optional<PairingInfo> &running = pairing();
    if (!receiver() || !running || running->transport() != LinkTransport::wifi
        || m_networkChoice.selectedAddress() == before)
        co_return;
    co_await restartReceiver(LinkTransport::wifi);
}

QCoro::Task<> SessionController::selectNetworkDevice(NetworkDevicePtr device)
{
    QPointer<SessionController> guard(this);
    // The name is read before the device is moved into the choice; a null device gives an empty
    // name.
    const QString name = device ? device->name() : QString();
    // When the choice reports no change, nothing is saved and the running session is left alone.
    if (!m_networkChoice.select(std::move(device)))
        co_return;
    // The preference is saved before the restart, and the restart happens whether or not a
    // receiver was running.
    co_await m_settings->setPreferredNetworkInterface(name);
    if (guard)
        co_await restartReceiver(LinkTransport::wifi);
}

QCoro::Task<> SessionController::selectUsbDevice(UsbDevicePtr device)
{
    // The choice is recorded and announced even with no receiver running, so a later start can use
    // it.
    m_phones.selected = std::move(device);
    notify();
    // A receiver waiting on USB would be kept by a plain start, and the
    // chosen phone never used: it starts afresh.
    if (receiver() && pairing() && pairing()->transport() == LinkTransport::usb)
        co_await restartReceiver(LinkTransport::usb);
}

QCoro::Task<> SessionController::reconnectReceiver()
{
    // The transport is read before restartReceiver stops the session; without a pairing the
    // default from the settings is used.
    const LinkTransport transport = pairing() ? pairing()->transport() : m_settings->defaultTransport();
    co_await restartReceiver(transport);
}

QCoro::Task<> SessionController::retryUsbConnection()
{
    co_await restartReceiver(LinkTransport::usb);
}

void SessionController::restartUsbReceiver()
{
    // This is a plain function that cannot await, so the restart runs detached and the caller
    // returns without waiting for it.
    runDetached(retryUsbConnection(), "starting again with the phone plugged back in");
}

// ---------------------------------------------------------------- quality

QCoro::Task<> SessionController::requestQuality(QString id)
{
    QPointer<SessionController> guard(this);
    // The id is passed through the profile table, so what is stored and sent is the id of a table
    // entry and not the raw text. A camera applies it itself, a receiver asks the other side, and
    // with neither role nothing happens.
    const QString resolved = CameraQualityProfile::fromId(id).id;
    if (camera()) {
        co_await setQuality(resolved);
        co_return;
    }
    if (!receiver())
        co_return;
    m_qualityChoice.choose(resolved);
    // The stream quality is set to the wish ahead of the camera's answer; a later stream size
    // report goes through the same object.
    m_qualityChoice.setStreamQuality(resolved);
    co_await m_services.settings->setString(SettingsKeys::quality, resolved);
    if (!guard)
        co_return;
    notify();
    // Looked up again after the await, since the session may have ended or been replaced during
    // the save.
    if (ReceiverSession *session = receiver())
        session->askForQuality(resolved);
}

// ---------------------------------------------------------------- camera controls

const CameraControls &SessionController::cameraControls() const
{
    // A reference is returned, so the empty value must outlive the call; being static, it stays
    // valid when there is no receiver.
    static const CameraControls none;
    const ReceiverSession *session = receiver();
    return session ? session->cameraControls() : none;
}

std::optional<CameraControlAnswer> SessionController::lastCameraControlAnswer() const
{
    const ReceiverSession *session = receiver();
    return session ? session->lastCameraControlAnswer() : std::nullopt;
}

quint64 SessionController::cameraControlAnswerCount() const
{
    const ReceiverSession *session = receiver();
    return session ? session->cameraControlAnswerCount() : 0;
}

QString SessionController::setCameraControl(const CameraControlRequest &request)
{
    ReceiverSession *session = receiver();
    // Refused with a readable text unless a receiver is live; otherwise the session's own answer
    // is returned.
    if (!session || state() != SessionState::live)
        return QStringLiteral("No camera is live.");
    return session->askForCameraControl(request);
}

// ---------------------------------------------------------------- what the USB half reports

void SessionController::onUsbDevicesChanged(const QList<UsbDevicePtr> &devices, const QString &problem)
{
    // The list is stored before the session hears of it. A USB receiver gets the problem text as
    // well; in other cases listeners are only notified.
    m_phones.devices = devices;
    if (ReceiverSession *session = receiver(); session && session->isUsb())
        session->onPhonesChanged(devices, problem);
    else
        notify();
}

void SessionController::onUsbConnected(std::optional<int> width, std::optional<int> height,
    std::optional<int> frameRate, std::optional<QString> orientation)
{
    // The phone's orientation text is accepted and not used: the picture's
    // turn comes from its "sourceRotation" reports.
    Q_UNUSED(orientation);
    // The display takes a size only when both sides are known, while the quality choice receives
    // the optional values as they came.
    if (width && height)
        m_display->setSourceSize(*width, *height);
    m_qualityChoice.takeStreamSize(width, height, frameRate);
    // Restoring awaits the virtual camera and runs detached, so the session may be told of the
    // stream before it has finished.
    runDetached(m_display->restoreDevicePreferences(), "restoring the phone's display settings");
    if (ReceiverSession *session = receiver())
        session->onNativeStreamConnected();
    else
        notify();
}

void SessionController::onUsbDisconnected(const QString &message)
{
    if (ReceiverSession *session = receiver())
        session->onNativeStreamEnded(message);
}

void SessionController::onUsbQualityRequested(const QString &qualityId)
{
    // Only the camera role changes quality on request; in any other role the request is dropped.
    if (camera())
        runDetached(setQuality(qualityId), "changing the quality at the phone's request");
}

void SessionController::onUsbOrientationRequested(const QString &orientationMode)
{
    runDetached(m_display->setOrientationMode(orientationMode), "applying the phone's orientation");
}

void SessionController::onUsbStopRequested()
{
    runDetached(stop(), "stopping at the phone's request");
}

void SessionController::onUsbSenderFailed(const QString &message)
{
    if (CameraSession *session = camera())
        session->onUsbStreamFailed(message);
}

void SessionController::onUsbCapabilities(int profileMask)
{
    // A repeated report of the same mask ends here, without a save or a notification.
    if (m_qualityChoice.profileMask() == profileMask)
        return;
    // The save runs only when setProfileMask returns true; listeners are notified of the new mask
    // either way.
    if (m_qualityChoice.setProfileMask(profileMask))
        runDetached(saveQuality(), "saving the quality the phone allows");
    notify();
}

QCoro::Task<> SessionController::saveQuality()
{
    QPointer<SessionController> guard(this);
    // Copied before the first await, so the virtual camera and the store get the same quality even
    // if the choice changes in between.
    const QString quality = m_qualityChoice.quality();
    co_await m_services.virtualCamera->setQuality(quality);
    if (!guard)
        co_return;
    co_await m_services.settings->setString(SettingsKeys::quality, quality);
}

void SessionController::onUsbSourceRotation(int degrees)
{
    m_display->setSourceRotation(degrees);
}

void SessionController::onUsbPairingRequested(const PairingInfo &pairing)
{
    // The request is only kept and announced; no session is started here, and a newer request
    // replaces the one held.
    m_pendingPairing = pairing;
    notify();
}
