// SPDX-License-Identifier: MIT
// The receiver side of a session: hosting the signalling server with a fresh
// token, negotiating when a camera joins, and what both roles share: the
// peer, its state reports, the candidate queue and a vanished peer.
#include "application/session_controller.h"

#include "application/settings_keys.h"
#include "core/utils/completer.h"
#include "core/utils/run_detached.h"
#include "data/platform/keep_awake.h"
#include "data/platform/settings_store.h"
#include "data/services/local_signaling_service.h"
#include "data/services/usb_bridge_service.h"
#include "data/services/webrtc_service.h"
#include "domain/errors/format_error.h"
#include "domain/errors/network_exception.h"
#include "domain/errors/state_error.h"
#include "domain/models/link_statuses.h"

#include <QDebug>
#include <QPointer>
#include <QRandomGenerator>

#include <nlohmann/json.hpp>

#include <array>

namespace {

// The most early candidates kept for a peer without a remote description;
// a peer that sends more is broken or hostile, and the newest matter most.
constexpr std::size_t kMaxPendingCandidates = 100;

std::optional<QString> textMember(const nlohmann::json &message, const char *key)
{
    const auto found = message.find(key);
    if (found == message.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

QString messageType(const nlohmann::json &message)
{
    return textMember(message, "type").value_or(QString());
}

} // namespace

// ---------------------------------------------------------------- start

QString SessionController::newToken()
{
    // 18 random bytes are exactly 24 base64url characters, with no padding.
    std::array<quint32, 5> words {};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), 18);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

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
    if (!m_receiveVideoEnabled) {
        setStatus(LinkStatuses::receiverDisabled);
        co_return;
    }
    const bool usb = transport == LinkTransport::usb;
    setStatus(usb ? LinkStatuses::receiverPreparingUsb : LinkStatuses::receiverOpeningWifi);
    m_defaultTransport = transport;
    co_await m_services.settings->setString(SettingsKeys::defaultTransport, linkTransportName(transport));
    if (!guard)
        co_return;

    const quint64 session = m_sessionGeneration;
    try {
        const QString token = newToken();
        if (usb) {
            co_await startUsbReceiver(token);
            co_return;
        }
        loadNetworkDevices();
        co_await m_services.keepAwake->enable();
        if (!guard)
            co_return;
        const std::optional<QString> address
            = m_selectedNetworkDevice ? std::optional<QString>(m_selectedNetworkDevice->address()) : std::nullopt;
        LocalSignalingService::Callback onDisconnect = [this] { handleDisconnect(); };
        LocalSignalingService::Callback onPeerConnected
            = [this] { runDetached(beginReceiverNegotiation(), "negotiating with the camera"); };
        LocalSignalingService::MessageHandler onMessage
            = [this](const nlohmann::json &message) { return handleReceiverSignal(message); };
        const std::optional<QString> quality = m_quality;
        PairingInfo hosted = co_await m_services.signaling->host(address, std::move(onDisconnect),
            std::move(onPeerConnected), std::move(onMessage), quality, token, LinkTransport::wifi);
        if (!guard)
            co_return;
        m_pairing = std::move(hosted);
        qInfo().noquote()
            << QStringLiteral("Kestrova receiver listens on %1:%2").arg(m_pairing->host()).arg(m_pairing->port());
        setStatus(LinkStatuses::receiverScanTheCode);
    } catch (...) {
        if (guard && session == m_sessionGeneration)
            fail(LinkMessages::receiverStartFailed, describeError(std::current_exception()));
    }
}

QCoro::Task<> SessionController::startUsbReceiver(const QString &token)
{
    QPointer<SessionController> guard(this);
    QList<UsbDevicePtr> devices = co_await m_services.usbBridge->listDevices();
    if (!guard)
        co_return;
    m_usbDevices = std::move(devices);
    notify();
    // The phone reaches the receiver through ADB's port forwarding, so the
    // link always names the loopback end of the tunnel.
    m_pairing
        = PairingInfo(UsbBridgeService::tunnelHost, UsbBridgeService::tunnelPort, token, LinkTransport::usb, m_quality);
    setStatus(LinkStatuses::receiverUsbWaiting);
    UsbDevicePtr requested = m_selectedUsbDevice;
    UsbDevicePtr inUse = co_await m_services.usbBridge->startReceiver(std::move(requested));
    if (!guard)
        co_return;
    m_selectedUsbDevice = std::move(inUse);
    co_await m_services.keepAwake->enable();
    if (!guard)
        co_return;
    notify();
}

void SessionController::loadNetworkDevices()
{
    QList<NetworkDevicePtr> devices = m_services.signaling->discoverNetworkDevices();
    NetworkDevicePtr selected = devices.isEmpty() ? nullptr : devices.first();
    for (const NetworkDevicePtr &device : devices) {
        if (m_preferredNetworkInterface && device->name() == *m_preferredNetworkInterface) {
            selected = device;
            break;
        }
    }
    m_networkDevices = std::move(devices);
    m_selectedNetworkDevice = std::move(selected);
}

QCoro::Task<> SessionController::refreshNetworkDevices()
{
    QPointer<SessionController> guard(this);
    const std::optional<QString> before
        = m_selectedNetworkDevice ? std::optional<QString>(m_selectedNetworkDevice->address()) : std::nullopt;
    loadNetworkDevices();
    notify();
    const std::optional<QString> after
        = m_selectedNetworkDevice ? std::optional<QString>(m_selectedNetworkDevice->address()) : std::nullopt;
    if (!m_pairing || m_pairing->transport() != LinkTransport::wifi || after == before)
        co_return;
    co_await stop();
    if (!guard)
        co_return;
    co_await startReceiver(LinkTransport::wifi);
}

QCoro::Task<> SessionController::selectNetworkDevice(NetworkDevicePtr device)
{
    if (!device)
        co_return;
    if (m_selectedNetworkDevice && m_selectedNetworkDevice->name() == device->name()
        && m_selectedNetworkDevice->address() == device->address())
        co_return;
    QPointer<SessionController> guard(this);
    m_selectedNetworkDevice = device;
    m_preferredNetworkInterface = device->name();
    co_await m_services.settings->setString(SettingsKeys::preferredNetworkInterface, device->name());
    if (!guard)
        co_return;
    notify();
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

QCoro::Task<> SessionController::retryUsbConnection()
{
    // Without a native USB receiver there is no tunnel to reopen; the phone
    // list and its failure stay as the last start left them.
    co_return;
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
        const SessionDescription offer = co_await m_services.webRtc->makeOffer();
        if (!guard)
            co_return;
        nlohmann::json message;
        message["type"] = "offer";
        message["sdp"] = offer.sdp.toStdString();
        sendSignal(message);
    } catch (...) {
        if (guard && session == m_sessionGeneration)
            fail(LinkMessages::sessionStartFailed, describeError(std::current_exception()));
    }
}

QCoro::Task<> SessionController::createPeer(std::optional<PairingInfo> pairingOverride)
{
    if (!pairingOverride && !m_pairing)
        throw StateError(QStringLiteral("Pairing information is unavailable."));
    m_remoteDescriptionSet = false;
    m_pendingCandidates.clear();

    WebRtcService::CandidateCallback onCandidate = [this](const IceCandidate &candidate) {
        nlohmann::json message;
        message["type"] = "candidate";
        message["candidate"] = candidate.candidate.toStdString();
        message["mid"] = candidate.sdpMid ? nlohmann::json(candidate.sdpMid->toStdString()) : nlohmann::json(nullptr);
        message["lineIndex"]
            = candidate.sdpMLineIndex ? nlohmann::json(*candidate.sdpMLineIndex) : nlohmann::json(nullptr);
        sendSignal(message);
    };
    WebRtcService::RemoteStreamCallback onRemoteStream = [this](const MediaStreamPtr &stream) {
        if (m_renderersReady)
            m_services.remoteRenderer->attach(stream);
        startWifiVirtualCameraPump();
        notify();
    };
    WebRtcService::ConnectionStateCallback onConnectionState
        = [this](PeerConnectionState state) { handlePeerConnectionState(state); };
    co_await m_services.webRtc->createPeer(
        std::move(onCandidate), std::move(onRemoteStream), std::move(onConnectionState));
}

void SessionController::handlePeerConnectionState(PeerConnectionState state)
{
    // Deliberately blind to the phase: a peer that recovers after a failure
    // makes the session live again.
    const std::optional<LinkRole> role = m_status.role();
    switch (state) {
    case PeerConnectionState::connected:
        setStatus(LinkStatus(role, LinkPhase::connected,
            role == LinkRole::camera ? LinkMessages::liveToReceiver : LinkMessages::cameraIsLive));
        break;
    case PeerConnectionState::failed:
    case PeerConnectionState::disconnected:
        fail(LinkMessages::linkInterrupted, NetworkException().text());
        break;
    case PeerConnectionState::closed:
    case PeerConnectionState::new_:
    case PeerConnectionState::connecting:
        break;
    }
}

void SessionController::sendSignal(const nlohmann::json &message)
{
    m_services.signaling->send(message);
}

// ---------------------------------------------------------------- messages

QCoro::Task<> SessionController::handleReceiverSignal(nlohmann::json message)
{
    return handleSignal(std::move(message), &SessionController::routeReceiverSignal);
}

QCoro::Task<> SessionController::routeReceiverSignal(const nlohmann::json &message)
{
    return routeSessionSignal(message);
}

QCoro::Task<> SessionController::routeSessionSignal(const nlohmann::json &message)
{
    // Both ends speak these: either side may renegotiate (the camera after a
    // quality change), and both report the stream's quality.
    const QString type = messageType(message);
    if (type == QLatin1String("offer")) {
        co_await answerOffer(message);
    } else if (type == QLatin1String("answer")) {
        co_await applyAnswer(message);
    } else if (type == QLatin1String("quality")) {
        takeStreamQuality(message);
    } else if (type == QLatin1String("candidate")) {
        co_await acceptOrQueueCandidate(message);
    }
}

QCoro::Task<> SessionController::handleSignal(nlohmann::json message, SignalRoute route)
{
    QPointer<SessionController> guard(this);
    const quint64 session = m_sessionGeneration;
    try {
        co_await (this->*route)(message);
    } catch (...) {
        // A failure of a session that has since ended is no news.
        if (guard && session == m_sessionGeneration)
            fail(LinkMessages::sessionStartFailed, describeError(std::current_exception()));
    }
}

QCoro::Task<> SessionController::answerOffer(const nlohmann::json &message)
{
    QPointer<SessionController> guard(this);
    const std::optional<QString> sdp = textMember(message, "sdp");
    if (!sdp)
        throw FormatError(QStringLiteral("Invalid offer."));
    const SessionDescription answer = co_await m_services.webRtc->acceptOffer(*sdp);
    if (!guard)
        co_return;
    m_remoteDescriptionSet = true;
    nlohmann::json reply;
    reply["type"] = "answer";
    reply["sdp"] = answer.sdp.toStdString();
    reply["quality"] = m_quality.toStdString();
    sendSignal(reply);
    co_await flushCandidates();
}

void SessionController::takeStreamQuality(const nlohmann::json &message)
{
    if (const std::optional<QString> quality = textMember(message, "quality")) {
        m_streamQuality = quality;
        notify();
    }
}

QCoro::Task<> SessionController::applyAnswer(const nlohmann::json &message)
{
    QPointer<SessionController> guard(this);
    const std::optional<QString> sdp = textMember(message, "sdp");
    if (!sdp)
        throw FormatError(QStringLiteral("Invalid answer."));
    if (const std::optional<QString> quality = textMember(message, "quality"))
        m_streamQuality = quality;
    co_await m_services.webRtc->acceptAnswer(*sdp);
    if (!guard)
        co_return;
    m_remoteDescriptionSet = true;
    co_await flushCandidates();
}

// ---------------------------------------------------------------- candidates

QCoro::Task<> SessionController::acceptOrQueueCandidate(const nlohmann::json &message)
{
    if (m_remoteDescriptionSet) {
        co_await addCandidate(message);
        co_return;
    }
    if (m_pendingCandidates.size() >= kMaxPendingCandidates)
        m_pendingCandidates.erase(m_pendingCandidates.begin());
    m_pendingCandidates.push_back(message);
}

QCoro::Task<> SessionController::addCandidate(const nlohmann::json &message)
{
    const std::optional<QString> candidate = textMember(message, "candidate");
    if (!candidate)
        co_return;
    std::optional<int> lineIndex;
    if (const auto found = message.find("lineIndex"); found != message.end() && !found->is_null()) {
        if (!found->is_number_integer())
            throw FormatError(QStringLiteral("Invalid candidate line index."));
        lineIndex = found->get<int>();
    }
    std::optional<QString> mid;
    if (const auto found = message.find("mid"); found != message.end() && !found->is_null()) {
        if (!found->is_string())
            throw FormatError(QStringLiteral("Invalid candidate media id."));
        mid = QString::fromStdString(found->get<std::string>());
    }
    co_await m_services.webRtc->addCandidate(*candidate, lineIndex, mid);
}

QCoro::Task<> SessionController::flushCandidates()
{
    QPointer<SessionController> guard(this);
    const std::vector<nlohmann::json> queued = std::exchange(m_pendingCandidates, {});
    for (const nlohmann::json &message : queued) {
        co_await addCandidate(message);
        if (!guard)
            co_return;
    }
}

// ---------------------------------------------------------------- the peer leaves

void SessionController::handleDisconnect()
{
    if (m_status.phase() == LinkPhase::idle)
        return;
    if (m_status.role() == LinkRole::receiver) {
        stopWifiVirtualCameraPump();
        if (m_renderersReady && !m_disposed)
            m_services.remoteRenderer->detach();
        // The peer stays: its own later reports still count.
        setStatus(LinkStatuses::receiverPhoneDisconnected);
        return;
    }
    fail(LinkMessages::receiverDisconnected, NetworkException().text());
}

void SessionController::startWifiVirtualCameraPump()
{
    stopWifiVirtualCameraPump();
}

void SessionController::stopWifiVirtualCameraPump()
{
    // The virtual-camera component takes frames from the USB link only; a
    // Wi-Fi session hands it nothing, so there is no pump to run or end. The
    // pair keeps its place in the session flow and in the teardown order.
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
    m_quality = resolved;
    m_streamQuality = resolved;
    co_await m_services.settings->setString(SettingsKeys::quality, resolved);
    if (!guard)
        co_return;
    notify();
    if (!m_pairing || m_pairing->transport() != LinkTransport::usb) {
        nlohmann::json message;
        message["type"] = "request_quality";
        message["quality"] = resolved.toStdString();
        sendSignal(message);
        co_return;
    }
    co_await m_services.usbBridge->requestLinkQuality(resolved);
}

QString SessionController::streamQualityLabel() const
{
    return CameraQualityProfile::fromId(m_streamQuality ? m_streamQuality : std::optional<QString>(m_quality)).label;
}
