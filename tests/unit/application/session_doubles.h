// SPDX-License-Identifier: MIT
#pragma once

// The one family of doubles for the session controller's services. Each
// implements the interface the controller holds, records what the controller
// asks of it in a shared log, in order, and lets a test play the other side:
// a camera or receiver, the engine, a phone on USB, the virtual-camera host.
#include "core/utils/completer.h"
#include "data/platform/keep_awake.h"
#include "data/platform/permissions.h"
#include "data/services/signaling/signaling_listener.h"
#include "data/services/signaling/signaling_message_codec.h"
#include "data/services/signaling/signaling_service.h"
#include "data/services/usb/usb_bridge.h"
#include "data/services/usb/usb_bridge_listener.h"
#include "data/services/usb/usb_native_call_handler.h"
#include "data/services/virtual_camera_service.h"
#include "data/services/webrtc/peer_listener.h"
#include "data/platform/camera_control_set.h"
#include "data/services/webrtc/webrtc_service.h"
#include "domain/errors/engine_error.h"
#include "domain/errors/socket_error.h"
#include "domain/errors/state_error.h"
#include "domain/errors/usb_bridge_exception.h"
#include "domain/models/camera_quality_profile.h"
#include "domain/models/pairing_info.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>
#include <set>
#include <vector>

using Json = nlohmann::json;

class RecordingKeepAwake : public KeepAwake {
public:
    explicit RecordingKeepAwake(QStringList &log) : m_log(log) { }
    QCoro::Task<> enable() override
    {
        m_log.append(QStringLiteral("keepAwake.enable"));
        co_return;
    }
    QCoro::Task<> release() override
    {
        m_log.append(QStringLiteral("keepAwake.release"));
        co_return;
    }

private:
    QStringList &m_log;
};

// The signalling service with no socket: records what the controller asks of
// it and lets a test play the other side through the listener it was given.
// Delivered messages go through the real codec, as frames from a peer would.
class FakeSignaling : public SignalingService {
public:
    explicit FakeSignaling(QStringList &log) : m_log(log) { }

    // What `host` says of the camera page, as a live receiver serves it.
    std::optional<CameraPageEndpoint> cameraPage = CameraPageEndpoint { 8091, QStringLiteral("AB:CD") };

    void setListener(SignalingListener *listener) override { m_listener = listener; }
    QCoro::Task<SignalingEndpoint> host(std::optional<QString> address, QString token) override
    {
        m_log.append(QStringLiteral("signaling.host(%1)").arg(address.value_or(QStringLiteral("none"))));
        tokens.append(token);
        const SignalingEndpoint endpoint { address.value_or(QStringLiteral("none")), 8090, cameraPage };
        co_return endpoint;
    }
    QCoro::Task<SignalingEndpoint> hostOnLoopback(quint16 port, QString token) override
    {
        m_log.append(QStringLiteral("signaling.hostOnLoopback(%1)").arg(port));
        tokens.append(token);
        const SignalingEndpoint endpoint { QStringLiteral("127.0.0.1"), port, CameraPageEndpoint { port, QString() } };
        co_return endpoint;
    }
    QCoro::Task<void> join(PairingInfo pairing) override
    {
        m_log.append(QStringLiteral("signaling.join(%1)").arg(pairing.host()));
        if (joinFailure)
            throw SocketError(*joinFailure);
        co_return;
    }
    void send(const SignalingMessage &message) override
    {
        sent.push_back(Json::parse(SignalingMessageCodec::encode(message)));
    }
    QCoro::Task<void> close() override
    {
        m_log.append(QStringLiteral("signaling.close"));
        co_return;
    }
    QList<NetworkDevicePtr> discoverNetworkDevices() const override
    {
        if (devices.isEmpty())
            throw SocketError(QStringLiteral("No usable local network connection was found."));
        return devices;
    }
    // The other side.
    // No session subscribed: nobody hears the other side.
    void admitCamera()
    {
        if (m_listener)
            m_listener->onSignalingPeerConnected();
    }
    void deliver(const Json &message)
    {
        const std::optional<SignalingMessage> decoded = SignalingMessageCodec::decode(message.dump());
        if (decoded && m_listener)
            m_listener->onSignalingMessage(*decoded);
    }
    void endSocket()
    {
        if (m_listener)
            m_listener->onSignalingPeerDisconnected();
    }

    // Types of the messages sent, in order.
    QStringList sentTypes() const
    {
        QStringList types;
        for (const Json &message : sent)
            types.append(QString::fromStdString(message.value("type", std::string())));
        return types;
    }

    QList<NetworkDevicePtr> devices { NetworkDevice::create(
                                          QStringLiteral("wlan0"), QStringLiteral("192.168.1.20"), true),
        NetworkDevice::create(QStringLiteral("eth0"), QStringLiteral("10.0.0.5"), false) };
    QStringList tokens;
    std::vector<Json> sent;
    std::optional<QString> joinFailure;

private:
    QStringList &m_log;
    SignalingListener *m_listener = nullptr;
};

// The engine with no pipeline: records the steps, answers with fixed
// descriptions, and lets a test report what the engine would.
class FakeWebRtc : public WebRtcService {
public:
    explicit FakeWebRtc(QStringList &log) : m_log(log) { }

    quint16 routeThroughTunnel(quint16 first, int) override
    {
        tunnelPort = first;
        return first;
    }
    void routeOverNetwork() override { tunnelPort.reset(); }
    std::optional<quint16> tunnelPort;
    QCoro::Task<> createPeer(PeerListener &listener) override
    {
        m_log.append(QStringLiteral("webRtc.createPeer"));
        m_listener = &listener;
        co_return;
    }
    std::shared_ptr<CameraControlSet> cameraControls() const override { return controls; }
    // What the open camera's controls are, when a test gives it some.
    std::shared_ptr<CameraControlSet> controls;
    void forgetListener(const PeerListener &listener) override
    {
        if (m_listener == &listener)
            m_listener = nullptr;
    }
    QCoro::Task<SessionDescription> makeOffer() override
    {
        m_log.append(QStringLiteral("webRtc.makeOffer"));
        // Held offers end as a closed peer's would.
        if (std::shared_ptr<Completer> held = offerGate) {
            co_await held->wait();
            throw StateError(QStringLiteral("The WebRTC session is not ready."));
        }
        co_return SessionDescription { QStringLiteral("offer-sdp"), QStringLiteral("offer") };
    }
    QCoro::Task<SessionDescription> acceptOffer(QString sdp) override
    {
        m_log.append(QStringLiteral("webRtc.acceptOffer(%1)").arg(sdp));
        if (std::shared_ptr<Completer> held = descriptionGate)
            co_await held->wait();
        if (refuseDescriptions)
            throw EngineError(QStringLiteral("The engine refused the offer."));
        co_return SessionDescription { QStringLiteral("answer-sdp"), QStringLiteral("answer") };
    }
    QCoro::Task<> acceptAnswer(QString sdp) override
    {
        m_log.append(QStringLiteral("webRtc.acceptAnswer(%1)").arg(sdp));
        if (std::shared_ptr<Completer> held = descriptionGate)
            co_await held->wait();
        if (refuseDescriptions)
            throw EngineError(QStringLiteral("The engine refused the answer."));
    }
    QCoro::Task<> addCandidate(QString candidate, std::optional<int> lineIndex, std::optional<QString> mid) override
    {
        Q_UNUSED(lineIndex);
        Q_UNUSED(mid);
        if (refusedCandidates.contains(candidate))
            throw EngineError(QStringLiteral("The WebRTC engine refused the candidate."));
        candidates.append(candidate);
        co_return;
    }
    QCoro::Task<MediaStreamPtr> openCamera(bool audio, const CameraQualityProfile &profile, bool frontCamera) override
    {
        Q_UNUSED(audio);
        Q_UNUSED(frontCamera);
        m_log.append(QStringLiteral("webRtc.openCamera(%1)").arg(profile.id));
        if (refusedProfiles.count(profile.id) || refuseAll)
            throw EngineError(QStringLiteral("The camera cannot deliver %1.").arg(profile.id));
        // As with the live engine, a newer open closes a camera still opening.
        const int open = ++m_cameraOpens;
        if (std::shared_ptr<Completer> held = cameraGate)
            co_await held->wait();
        if (open != m_cameraOpens)
            throw StateError(QStringLiteral("The camera was closed while it opened."));
        co_return std::make_shared<MediaStream>(profile.id);
    }
    QCoro::Task<> addLocalTracks() override
    {
        m_log.append(QStringLiteral("webRtc.addLocalTracks"));
        co_return;
    }
    QCoro::Task<> removeLocalTracks() override
    {
        m_log.append(QStringLiteral("webRtc.removeLocalTracks"));
        co_return;
    }
    QCoro::Task<> switchCamera() override
    {
        m_log.append(QStringLiteral("webRtc.switchCamera"));
        co_return;
    }
    QCoro::Task<> setMicrophoneEnabled(bool enabled) override
    {
        m_log.append(QStringLiteral("webRtc.setMicrophoneEnabled(%1)").arg(enabled));
        co_return;
    }
    QCoro::Task<> close() override
    {
        m_log.append(QStringLiteral("webRtc.close"));
        if (failClose)
            throw StateError(QStringLiteral("The peer is already gone."));
        co_return;
    }

    // The engine's reports.
    // A session that is gone hears nothing, as with the live engine.
    void reportState(PeerConnectionState state)
    {
        if (m_listener)
            m_listener->onPeerConnectionState(state);
    }
    void reportRemoteStream(const MediaStreamPtr &stream)
    {
        if (m_listener)
            m_listener->onRemoteStream(stream);
    }
    void reportCandidate(const IceCandidate &candidate)
    {
        if (m_listener)
            m_listener->onLocalCandidate(candidate);
    }

    std::shared_ptr<Completer> offerGate;
    // Holds camera opens until opened.
    std::shared_ptr<Completer> cameraGate;
    // Holds remote descriptions until opened; then they apply, or are
    // refused while `refuseDescriptions`.
    std::shared_ptr<Completer> descriptionGate;
    bool refuseDescriptions = false;
    std::set<QString> refusedProfiles;
    bool refuseAll = false;
    // A failing step of a teardown must not keep the later ones from running.
    bool failClose = false;
    QStringList candidates;
    QStringList refusedCandidates;

private:
    QStringList &m_log;
    PeerListener *m_listener = nullptr;
    int m_cameraOpens = 0;
};

class FakePermissions : public Permissions {
public:
    explicit FakePermissions(QStringList &log) : m_log(log) { }
    QCoro::Task<bool> requestCamera() override
    {
        m_log.append(QStringLiteral("permissions.camera"));
        co_return camera;
    }
    QCoro::Task<bool> requestMicrophone() override
    {
        m_log.append(QStringLiteral("permissions.microphone"));
        co_return microphone;
    }
    bool camera = true;
    bool microphone = true;

private:
    QStringList &m_log;
};

// The bridge with no phone behind it: the ADB listing is replaced by
// `phones`, the tunnels and the page opening are recorded (and can be made
// to fail), and reports of the native half arrive through the real channel
// and are read by the live call handler. The native USB sender that this
// build lacks can be switched on, so the controller's USB camera sessions
// run against a phone that answers like one.
class FakeUsbBridge : public UsbBridge {
public:
    explicit FakeUsbBridge(QStringList &log) : m_log(log) { }

    void setListener(UsbBridgeListener *listener) override
    {
        m_listener = listener;
        m_nativeCalls.setListener(listener);
    }
    // The watch seeing the phones change.
    void plug(QList<UsbDevicePtr> plugged, const QString &problem = {})
    {
        phones = std::move(plugged);
        listingFailure = problem.isEmpty() ? std::nullopt : std::optional(problem);
        if (m_listener && watching)
            m_listener->onUsbDevicesChanged(phones, problem);
    }
    UsbNativeReply handleNativeCall(const QString &method, const QVariant &arguments) override
    {
        return m_nativeCalls.handle(method, arguments);
    }
    QCoro::Task<QList<UsbDevicePtr>> listDevices() override
    {
        m_log.append(QStringLiteral("usb.listDevices"));
        if (listingFailure)
            throw UsbBridgeException(*listingFailure);
        // QCoro moves from whatever co_return names, members included.
        QList<UsbDevicePtr> listed = phones;
        co_return listed;
    }
    void watchDevices(QList<UsbDevicePtr> known) override
    {
        m_log.append(QStringLiteral("usb.watchDevices(%1)").arg(known.size()));
        watching = true;
    }
    QCoro::Task<> openTunnels(UsbDevicePtr device, QList<quint16> ports) override
    {
        QStringList names;
        for (quint16 port : ports)
            names.append(QString::number(port));
        m_log.append(QStringLiteral("usb.openTunnels(%1,%2)").arg(device->serial(), names.join(u',')));
        if (tunnelFailure)
            throw UsbBridgeException(*tunnelFailure);
        tunnels = ports;
        co_return;
    }
    QCoro::Task<> openInBrowser(UsbDevicePtr device, QString address) override
    {
        m_log.append(QStringLiteral("usb.openInBrowser(%1)").arg(device->serial()));
        openedAddresses.append(address);
        if (browserFailure)
            throw UsbBridgeException(*browserFailure);
        co_return;
    }
    QCoro::Task<> startSender(
        QString qualityId, QString orientationMode, bool useFrontCamera, bool audioEnabled) override
    {
        m_log.append(
            QStringLiteral("usb.startSender(%1,%2,%3,%4)")
                .arg(qualityId, orientationMode, useFrontCamera ? QStringLiteral("front") : QStringLiteral("back"),
                    audioEnabled ? QStringLiteral("audio") : QStringLiteral("mute")));
        if (!nativeSender)
            throw UsbBridgeException(QStringLiteral("USB sending is available on Android."));
        if (refusedProfiles.contains(qualityId))
            throw UsbBridgeException(QStringLiteral("The phone refused %1.").arg(qualityId));
        co_return;
    }
    QCoro::Task<> requestLinkQuality(QString qualityId) override
    {
        m_log.append(QStringLiteral("usb.requestLinkQuality(%1)").arg(qualityId));
        co_return;
    }
    QCoro::Task<> stop() override
    {
        m_log.append(QStringLiteral("usb.stop"));
        watching = false;
        tunnels.clear();
        co_return;
    }
    QCoro::Task<> setVideoGravity(bool fill) override
    {
        m_log.append(
            QStringLiteral("usb.setVideoGravity(%1)").arg(fill ? QStringLiteral("fill") : QStringLiteral("fit")));
        co_return;
    }

    QList<UsbDevicePtr> phones;
    std::optional<QString> listingFailure;
    std::optional<QString> tunnelFailure;
    std::optional<QString> browserFailure;
    bool watching = false;
    QList<quint16> tunnels;
    QStringList openedAddresses;
    bool nativeSender = false;
    QStringList refusedProfiles;

private:
    QStringList &m_log;
    UsbBridgeListener *m_listener = nullptr;
    UsbNativeCallHandler m_nativeCalls;
};

// The real client; switching can be held open to let other things happen
// while the controller waits for the component's answer.
class GatedVirtualCamera : public VirtualCameraService {
public:
    using VirtualCameraService::VirtualCameraService;
    // While gated, the answer is "off" once the gate opens; nothing of the
    // service is touched after the wait, so it may be gone by then.
    QCoro::Task<bool> setEnabled(bool enabled) override
    {
        if (std::shared_ptr<Completer> held = gate) {
            co_await held->wait();
            co_return false;
        }
        co_return co_await VirtualCameraService::setEnabled(enabled);
    }
    std::shared_ptr<Completer> gate;
};
