// SPDX-License-Identifier: MIT
// The USB receiver: the phone's browser is the camera, reached through ADB's
// tunnels from the phone's loopback to ours; and what the controller does
// when the phones come and go, or a native USB half reports something.
#include "application/session_controller.h"

#include "application/peer_session.h"
#include "application/receiver_display.h"
#include "application/session_renderers.h"
#include "application/settings_keys.h"
#include "data/platform/keep_awake.h"
#include "data/platform/settings_store.h"

#include "core/utils/run_detached.h"
#include "data/services/signaling/signaling_service.h"
#include "data/services/usb/usb_bridge.h"
#include "data/services/virtual_camera_service.h"
#include "data/services/webrtc/webrtc_service.h"
#include "domain/errors/kestrova_error.h"
#include "domain/errors/usb_bridge_exception.h"
#include "domain/models/link_statuses.h"

#include <QCoro/QCoroTimer>
#include <QPointer>

#include <chrono>

namespace {

// The phones plugged in, or why none is usable (a phone that has not yet
// trusted this computer, no ADB yet): reasons to wait, not to fail.
struct PhoneListing {
    QList<UsbDevicePtr> devices;
    QString problem;
};

QCoro::Task<PhoneListing> listPhones(UsbBridge &bridge)
{
    PhoneListing listing;
    try {
        listing.devices = co_await bridge.listDevices();
    } catch (const KestrovaError &error) {
        listing.problem = error.text();
    }
    co_return listing;
}

bool holdsPhone(const QList<UsbDevicePtr> &devices, const UsbDevicePtr &phone)
{
    return phone && std::any_of(devices.begin(), devices.end(), [&](const UsbDevicePtr &device) {
        return device->serial() == phone->serial();
    });
}

} // namespace

// ---------------------------------------------------------------- the USB receiver

QCoro::Task<> SessionController::startUsbReceiver(const QString &token)
{
    QPointer<SessionController> guard(this);
    const quint64 session = m_sessionGeneration;
    // No usable phone yet: the watch below sees one once it is usable.
    PhoneListing listing = co_await listPhones(*m_services.usbBridge);
    if (!guard || session != m_sessionGeneration)
        co_return;
    const QString problem = listing.problem;
    m_usbDevices = std::move(listing.devices);
    // The phone reaches the receiver through ADB's tunnel, so the link
    // always names the loopback end of it.
    m_pairing = PairingInfo(
        UsbBridge::tunnelHost, UsbBridge::tunnelPort, token, LinkTransport::usb, m_qualityChoice.quality());
    m_services.usbBridge->watchDevices(m_usbDevices);
    const UsbDevicePtr phone = pluggedInUsbDevice();
    if (!phone) {
        m_usbPhoneAway = true;
        m_usbResumeWhenPlugged = true;
        setStatus(problem.isEmpty() ? LinkStatuses::receiverUsbPlugInPhone
                                    : LinkStatus(LinkRole::receiver, LinkPhase::waiting, problem));
        co_return;
    }
    m_selectedUsbDevice = phone;
    co_await openUsbLink(phone, token, session);
}

QCoro::Task<> SessionController::openUsbLink(UsbDevicePtr phone, QString token, quint64 session)
{
    QPointer<SessionController> guard(this);
    const auto current = [&] { return guard && session == m_sessionGeneration; };
    const SignalingEndpoint endpoint = co_await m_services.signaling->hostOnLoopback(UsbBridge::tunnelPort, token);
    if (!current())
        co_return;
    const quint16 mediaPort
        = m_services.webRtc->routeThroughTunnel(UsbBridge::mediaTunnelPort, UsbBridge::mediaTunnelPorts);
    // Named first: GCC 12 cannot build a braced list inside a co_await.
    const QList<quint16> ports { endpoint.port, mediaPort };
    co_await m_services.usbBridge->openTunnels(phone, ports);
    if (!current())
        co_return;
    m_cameraPageLink = CameraPageLink::overUsbTunnel(endpoint.port, token, m_qualityChoice.quality());
    setStatus(LinkStatuses::receiverUsbWaiting);
    co_await m_services.keepAwake->enable();
    if (!current())
        co_return;
    try {
        co_await m_services.usbBridge->openInBrowser(phone, m_cameraPageLink->uriText());
    } catch (const UsbBridgeException &error) {
        // A locked phone or one without a browser: the tunnels stand, so
        // the address typed into any browser on the phone still works.
        if (current() && m_status == LinkStatuses::receiverUsbWaiting)
            setStatus(LinkStatus(LinkRole::receiver, LinkPhase::waiting, LinkMessages::usbPageNotOpened, error.message()));
    }
}

UsbDevicePtr SessionController::pluggedInUsbDevice() const
{
    if (holdsPhone(m_usbDevices, m_selectedUsbDevice)) {
        for (const UsbDevicePtr &device : m_usbDevices) {
            if (device->serial() == m_selectedUsbDevice->serial())
                return device;
        }
    }
    return m_usbDevices.value(0);
}

bool SessionController::isUsbReceiver() const
{
    return m_status.role() == LinkRole::receiver && m_pairing && m_pairing->transport() == LinkTransport::usb;
}

QCoro::Task<> SessionController::retryUsbConnection()
{
    QPointer<SessionController> guard(this);
    co_await stop();
    if (guard)
        co_await startReceiver(LinkTransport::usb);
}

void SessionController::onUsbDevicesChanged(const QList<UsbDevicePtr> &devices, const QString &problem)
{
    m_usbDevices = devices;
    if (!isUsbReceiver()) {
        notify();
        return;
    }
    if (!m_usbPhoneAway) {
        if (holdsPhone(devices, m_selectedUsbDevice))
            notify();
        else
            onUsbPhoneGone(problem);
        return;
    }
    if (devices.isEmpty()) {
        // Still away; say why when ADB knows (the phone asks whether to
        // trust this computer).
        if (!problem.isEmpty())
            setStatus(LinkStatus(LinkRole::receiver, LinkPhase::waiting, problem));
        else
            notify();
        return;
    }
    if (m_usbResumeWhenPlugged) {
        runDetached(retryUsbConnection(), "starting again with the phone plugged back in");
        return;
    }
    setStatus(LinkStatus(LinkRole::receiver, LinkPhase::waiting, LinkMessages::usbPhoneBack, LinkMessages::usbPhoneBack));
}

void SessionController::onUsbPhoneGone(const QString &problem)
{
    // The peer may already have reported the broken link as failed: whether
    // the phone was live is what it reported before.
    m_usbResumeWhenPlugged = m_usbResumeWhenPlugged || m_status.phase() == LinkPhase::connecting
        || m_status.phase() == LinkPhase::connected;
    m_usbPhoneAway = true;
    // Whatever the old link still had in flight belongs to no session now.
    ++m_sessionGeneration;
    m_signalQueue.clear();
    m_peerSession->close();
    m_renderers->detachRemote();
    m_cameraPageLink.reset();
    m_display->endSession();
    runDetached(closeAbandonedLink(), "closing the link of an unplugged phone");
    // A phone that stopped trusting this computer is still plugged in; ADB's
    // sentence says what to do about it.
    if (!problem.isEmpty()) {
        setStatus(LinkStatus(LinkRole::receiver, LinkPhase::waiting, problem, problem));
        return;
    }
    setStatus(LinkStatus(LinkRole::receiver, LinkPhase::waiting, LinkMessages::usbCameraDisconnected,
        m_usbResumeWhenPlugged ? LinkMessages::usbPlugBackToGoOn : LinkMessages::usbPlugBackThenReconnect));
}

QCoro::Task<> SessionController::tellUsbPageFromCable(quint64 session)
{
    QPointer<SessionController> guard(this);
    // ADB notices a pulled cable as the tunnels break, but may still list the
    // phone for a moment.
    co_await QCoro::sleepFor(std::chrono::milliseconds(500));
    if (!guard || session != m_sessionGeneration)
        co_return;
    const PhoneListing listing = co_await listPhones(*m_services.usbBridge);
    if (!guard || session != m_sessionGeneration)
        co_return;
    m_usbDevices = listing.devices;
    // The watch goes on from what this listing saw: a phone plugged back in
    // before its next look must still count as news.
    m_services.usbBridge->watchDevices(listing.devices);
    if (holdsPhone(listing.devices, m_selectedUsbDevice))
        setStatus(LinkStatuses::receiverPhoneDisconnected);
    else
        onUsbPhoneGone(listing.problem);
}

// ---------------------------------------------------------------- native reports

void SessionController::onUsbConnected(std::optional<int> width, std::optional<int> height,
    std::optional<int> frameRate, std::optional<QString> orientation)
{
    // The phone's orientation text is accepted and not used: the picture's
    // turn comes from its "sourceRotation" reports.
    Q_UNUSED(orientation);
    if (width && height)
        m_display->setSourceSize(*width, *height);
    m_qualityChoice.takeStreamSize(width, height, frameRate);
    runDetached(m_display->restoreDevicePreferences(), "restoring the phone's display settings");
    setStatus(LinkStatuses::receiverLiveUsb);
}

void SessionController::onUsbQualityRequested(const QString &qualityId)
{
    if (m_status.role() == LinkRole::camera)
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

void SessionController::onUsbDisconnected(const QString &message)
{
    if (m_status.role() != LinkRole::receiver)
        return;
    if (!m_pairing || m_pairing->transport() != LinkTransport::usb)
        return;
    // The pairing panel comes back, ready for the phone to return.
    m_display->endSession();
    setStatus(LinkStatus(LinkRole::receiver, LinkPhase::waiting, message, message));
}

void SessionController::onUsbSenderFailed(const QString &message)
{
    if (m_status.role() != LinkRole::camera)
        return;
    if (!m_pairing || m_pairing->transport() != LinkTransport::usb)
        return;
    setStatus(LinkStatus(LinkRole::camera, LinkPhase::failed, message, LinkErrorCodes::usbStreamFailed));
}

void SessionController::onUsbCapabilities(int profileMask)
{
    if (m_qualityChoice.profileMask() == profileMask)
        return;
    if (m_qualityChoice.setProfileMask(profileMask))
        runDetached(saveQuality(), "saving the quality the phone allows");
    notify();
}

QCoro::Task<> SessionController::saveQuality()
{
    QPointer<SessionController> guard(this);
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
    m_pendingPairing = pairing;
    notify();
}
