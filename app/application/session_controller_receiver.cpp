// SPDX-License-Identifier: MIT
// The receiver side of a session: hosting the signalling server with a fresh
// token, the phones and interfaces to receive from, the offer to a camera
// that joins, and asking the camera for another quality.
#include "application/session_controller.h"

#include "application/describe_error.h"
#include "application/pairing_token.h"
#include "application/peer_session.h"
#include "application/session_settings.h"
#include "application/settings_keys.h"
#include "core/utils/completer.h"
#include "core/utils/run_detached.h"
#include "data/platform/keep_awake.h"
#include "data/platform/settings_store.h"
#include "data/services/signaling/signaling_service.h"
#include "data/services/usb/usb_bridge.h"
#include "data/services/webrtc/webrtc_service.h"
#include "domain/models/link_statuses.h"

#include <QDebug>
#include <QPointer>

// ---------------------------------------------------------------- start

QCoro::Task<> SessionController::startReceiver(LinkTransport transport)
{
    if (m_receiverStart && m_receiverStartTransport == transport) {
        const std::shared_ptr<Completer> running = m_receiverStart;
        co_await running->wait();
        co_return;
    }
    const LinkPhase phase = m_status.phase();
    if (m_status.role() == LinkRole::receiver && (phase == LinkPhase::waiting || phase == LinkPhase::connected)
        && m_pairing && m_pairing->transport() == transport)
        co_return;

    QPointer<SessionController> guard(this);
    const auto start = std::make_shared<Completer>();
    m_receiverStart = start;
    m_receiverStartTransport = transport;
    std::exception_ptr failure;
    try {
        co_await runReceiverStart(transport);
    } catch (...) {
        failure = std::current_exception();
    }
    if (guard && m_receiverStart == start) {
        m_receiverStart.reset();
        m_receiverStartTransport.reset();
    }
    if (failure) {
        start->completeWithError(failure);
        std::rethrow_exception(failure);
    }
    start->complete();
}

QCoro::Task<> SessionController::runReceiverStart(LinkTransport transport)
{
    QPointer<SessionController> guard(this);
    co_await stop();
    if (!guard)
        co_return;
    if (!m_settings->receiveVideoEnabled()) {
        setStatus(LinkStatuses::receiverDisabled);
        co_return;
    }
    const bool usb = transport == LinkTransport::usb;
    setStatus(usb ? LinkStatuses::receiverPreparingUsb : LinkStatuses::receiverOpeningWifi);

    const quint64 session = m_sessionGeneration;
    try {
        // A settings file that takes no writes fails the start like any other
        // cause: passed on, it would leave the status at "preparing" for ever.
        co_await m_settings->setDefaultTransport(transport);
        if (!guard)
            co_return;
        const QString token = newPairingToken();
        if (usb) {
            co_await startUsbReceiver(token);
            co_return;
        }
        loadNetworkDevices();
        co_await m_services.keepAwake->enable();
        if (!guard)
            co_return;
        const std::optional<QString> address = m_networkChoice.selectedAddress();
        // The link names the quality chosen when hosting began.
        const QString quality = m_qualityChoice.quality();
        const SignalingEndpoint endpoint = co_await m_services.signaling->host(address, token);
        if (!guard)
            co_return;
        m_pairing = PairingInfo(endpoint.address, endpoint.port, token, LinkTransport::wifi, quality);
        if (endpoint.cameraPage) {
            m_cameraPageLink = CameraPageLink(endpoint.address, endpoint.cameraPage->port, token, quality,
                endpoint.cameraPage->sha256Fingerprint, endpoint.port);
        }
        qInfo().noquote()
            << QStringLiteral("Kestrova receiver listens on %1").arg(m_pairing->hostAndPort());
        setStatus(LinkStatuses::receiverScanTheCode);
    } catch (...) {
        if (guard && session == m_sessionGeneration) {
            fail(LinkMessages::receiverStartFailed, describeError(std::current_exception()));
            // A failed start keeps nothing running: no watch on the phones,
            // no tunnel into a server that is not there.
            if (usb)
                runDetached(m_services.usbBridge->stop(), "ending a failed USB start");
        }
    }
}

void SessionController::loadNetworkDevices()
{
    m_networkChoice.load(m_services.signaling->discoverNetworkDevices(), m_settings->preferredNetworkInterface());
}

QCoro::Task<> SessionController::refreshNetworkDevices()
{
    QPointer<SessionController> guard(this);
    const std::optional<QString> before = m_networkChoice.selectedAddress();
    loadNetworkDevices();
    notify();
    if (!m_pairing || m_pairing->transport() != LinkTransport::wifi || m_networkChoice.selectedAddress() == before)
        co_return;
    co_await stop();
    if (!guard)
        co_return;
    co_await startReceiver(LinkTransport::wifi);
}

QCoro::Task<> SessionController::selectNetworkDevice(NetworkDevicePtr device)
{
    QPointer<SessionController> guard(this);
    const QString name = device ? device->name() : QString();
    if (!m_networkChoice.select(std::move(device)))
        co_return;
    co_await m_settings->setPreferredNetworkInterface(name);
    if (!guard)
        co_return;
    co_await stop();
    if (!guard)
        co_return;
    co_await startReceiver(LinkTransport::wifi);
}

QCoro::Task<> SessionController::selectUsbDevice(UsbDevicePtr device)
{
    m_selectedUsbDevice = std::move(device);
    notify();
    if (!m_pairing || m_pairing->transport() != LinkTransport::usb)
        co_return;
    // A receiver waiting on USB would be kept by a plain start, and the
    // chosen phone never used: end it first.
    QPointer<SessionController> guard(this);
    co_await stop();
    if (!guard)
        co_return;
    co_await startReceiver(LinkTransport::usb);
}

QCoro::Task<> SessionController::reconnectReceiver()
{
    QPointer<SessionController> guard(this);
    const LinkTransport transport = m_pairing ? m_pairing->transport() : m_settings->defaultTransport();
    // A receiver that waits keeps its link when started again: stop it first.
    co_await stop();
    if (guard)
        co_await startReceiver(transport);
}

// ---------------------------------------------------------------- negotiation

QCoro::Task<> SessionController::beginReceiverNegotiation()
{
    QPointer<SessionController> guard(this);
    const quint64 session = m_sessionGeneration;
    setStatus(LinkStatuses::receiverPhoneFound);
    try {
        co_await createPeer();
        if (!guard)
            co_return;
        co_await m_peerSession->offer();
    } catch (...) {
        if (guard && session == m_sessionGeneration)
            fail(LinkMessages::sessionStartFailed, describeError(std::current_exception()));
    }
}

// ---------------------------------------------------------------- quality

QCoro::Task<> SessionController::requestQuality(QString id)
{
    QPointer<SessionController> guard(this);
    const QString resolved = CameraQualityProfile::fromId(id).id;
    if (m_status.role() == LinkRole::camera) {
        co_await setQuality(resolved);
        co_return;
    }
    if (m_status.role() != LinkRole::receiver)
        co_return;
    m_qualityChoice.choose(resolved);
    m_qualityChoice.setStreamQuality(resolved);
    co_await m_services.settings->setString(SettingsKeys::quality, resolved);
    if (!guard)
        co_return;
    notify();
    // Over USB too: the camera is the phone's browser, which hears the
    // request on the signalling that the tunnel carries.
    m_services.signaling->send(RequestQualityMessage { resolved });
}
