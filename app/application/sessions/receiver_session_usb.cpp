// SPDX-License-Identifier: MIT
// The USB receiver: the phone's browser is the camera, reached through ADB's
// tunnels from the phone's loopback to ours; and what the session does when
// the phones come and go, or the native USB half reports its stream.
#include "application/sessions/receiver_session.h"

#include "application/peer_session.h"
#include "application/quality_choice.h"
#include "application/receiver_display.h"
#include "application/session_renderers.h"
#include "application/session_services.h"
#include "application/sessions/session_context.h"
#include "application/sessions/session_event.h"
#include "application/sessions/session_listener.h"
#include "core/utils/run_detached.h"
#include "data/platform/keep_awake.h"
#include "data/services/signaling/signaling_service.h"
#include "data/services/usb/usb_bridge.h"
#include "data/services/webrtc/webrtc_service.h"
#include "domain/errors/kestrova_error.h"
#include "domain/errors/usb_bridge_exception.h"
#include "domain/models/link_statuses.h"

#include <QCoro/QCoroTimer>
#include <QPointer>

#include <algorithm>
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

QCoro::Task<> ReceiverSession::startUsb(QString token)
{
    QPointer<ReceiverSession> guard(this);
    UsbBridge &bridge = *m_context.services.usbBridge;
    // No usable phone yet: the watch below sees one once it is usable.
    PhoneListing listing = co_await listPhones(bridge);
    if (!guard || !linkIsCurrent())
        co_return;
    const QString problem = listing.problem;
    m_context.phones.devices = std::move(listing.devices);
    // The phone reaches the receiver through ADB's tunnel, so the link
    // always names the loopback end of it.
    m_pairing = PairingInfo(
        UsbBridge::tunnelHost, UsbBridge::tunnelPort, token, LinkTransport::usb, m_context.quality.quality());
    bridge.watchDevices(m_context.phones.devices);
    const UsbDevicePtr phone = pluggedInPhone();
    if (!phone) {
        m_phoneAway = true;
        m_resumeWhenPlugged = true;
        move(SessionEvent::backToWaiting,
            problem.isEmpty() ? LinkStatuses::receiverUsbPlugInPhone
                              : LinkStatus(LinkRole::receiver, LinkPhase::waiting, problem));
        co_return;
    }
    m_context.phones.selected = phone;
    co_await openUsbLink(phone, token);
}

QCoro::Task<> ReceiverSession::openUsbLink(UsbDevicePtr phone, QString token)
{
    QPointer<ReceiverSession> guard(this);
    const auto current = [&] { return guard && linkIsCurrent(); };
    SessionServices &services = m_context.services;
    const SignalingEndpoint endpoint = co_await services.signaling->hostOnLoopback(UsbBridge::tunnelPort, token);
    if (!current())
        co_return;
    const quint16 mediaPort
        = services.webRtc->routeThroughTunnel(UsbBridge::mediaTunnelPort, UsbBridge::mediaTunnelPorts);
    // Named first: GCC 12 cannot build a braced list inside a co_await.
    const QList<quint16> ports { endpoint.port, mediaPort };
    co_await services.usbBridge->openTunnels(phone, ports);
    if (!current())
        co_return;
    m_cameraPageLink = CameraPageLink::overUsbTunnel(endpoint.port, token, m_context.quality.quality());
    move(SessionEvent::prepared, LinkStatuses::receiverUsbWaiting);
    co_await services.keepAwake->enable();
    if (!current())
        co_return;
    try {
        co_await services.usbBridge->openInBrowser(phone, m_cameraPageLink->uriText());
    } catch (const UsbBridgeException &error) {
        // A locked phone or one without a browser: the tunnels stand, so
        // the address typed into any browser on the phone still works.
        if (current() && state() == SessionState::waiting)
            say(LinkStatus(LinkRole::receiver, LinkPhase::waiting, LinkMessages::usbPageNotOpened, error.message()));
    }
}

UsbDevicePtr ReceiverSession::pluggedInPhone() const
{
    const UsbPhones &phones = m_context.phones;
    if (holdsPhone(phones.devices, phones.selected)) {
        for (const UsbDevicePtr &device : phones.devices) {
            if (device->serial() == phones.selected->serial())
                return device;
        }
    }
    return phones.devices.value(0);
}

void ReceiverSession::onPhonesChanged(const QList<UsbDevicePtr> &devices, const QString &problem)
{
    if (!isUsb()) {
        notify();
        return;
    }
    if (!m_phoneAway) {
        if (holdsPhone(devices, m_context.phones.selected))
            notify();
        else
            onPhoneGone(problem);
        return;
    }
    if (devices.isEmpty()) {
        // Still away; say why when ADB knows (the phone asks whether to
        // trust this computer).
        if (!problem.isEmpty())
            say(LinkStatus(LinkRole::receiver, LinkPhase::waiting, problem));
        else
            notify();
        return;
    }
    if (m_resumeWhenPlugged) {
        m_listener.restartUsbReceiver();
        return;
    }
    say(LinkStatus(LinkRole::receiver, LinkPhase::waiting, LinkMessages::usbPhoneBack, LinkMessages::usbPhoneBack));
}

void ReceiverSession::onPhoneGone(const QString &problem)
{
    // The peer may already have reported the broken link: whether the phone
    // was connecting or live is what the state says it had come to.
    const SessionState before = state();
    m_resumeWhenPlugged = m_resumeWhenPlugged || before == SessionState::connecting || before == SessionState::live
        || before == SessionState::interrupted || before == SessionState::left;
    m_phoneAway = true;
    closeLink();
    m_context.renderers.detachRemote();
    m_cameraPageLink.reset();
    m_context.display.endSession();
    runDetached(closeLinkServices(), "closing the link of an unplugged phone");
    // A phone that stopped trusting this computer is still plugged in; ADB's
    // sentence says what to do about it.
    if (!problem.isEmpty()) {
        move(SessionEvent::backToWaiting, LinkStatus(LinkRole::receiver, LinkPhase::waiting, problem, problem));
        return;
    }
    move(SessionEvent::backToWaiting,
        LinkStatus(LinkRole::receiver, LinkPhase::waiting, LinkMessages::usbCameraDisconnected,
            m_resumeWhenPlugged ? LinkMessages::usbPlugBackToGoOn : LinkMessages::usbPlugBackThenReconnect));
}

QCoro::Task<> ReceiverSession::tellPageFromCable()
{
    QPointer<ReceiverSession> guard(this);
    // ADB notices a pulled cable as the tunnels break, but may still list the
    // phone for a moment.
    co_await QCoro::sleepFor(std::chrono::milliseconds(500));
    if (!guard || !linkIsCurrent())
        co_return;
    UsbBridge &bridge = *m_context.services.usbBridge;
    const PhoneListing listing = co_await listPhones(bridge);
    if (!guard || !linkIsCurrent())
        co_return;
    m_context.phones.devices = listing.devices;
    // The watch goes on from what this listing saw: a phone plugged back in
    // before its next look must still count as news.
    bridge.watchDevices(listing.devices);
    if (holdsPhone(listing.devices, m_context.phones.selected))
        move(SessionEvent::otherSideLeft, LinkStatuses::receiverPhoneDisconnected);
    else
        onPhoneGone(listing.problem);
}

void ReceiverSession::onNativeStreamConnected()
{
    move(SessionEvent::peerConnected, LinkStatuses::receiverLiveUsb);
}

void ReceiverSession::onNativeStreamEnded(const QString &message)
{
    if (!isUsb())
        return;
    // The pairing panel comes back, ready for the phone to return.
    m_context.display.endSession();
    move(SessionEvent::backToWaiting, LinkStatus(LinkRole::receiver, LinkPhase::waiting, message, message));
}
