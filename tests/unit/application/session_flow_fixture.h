// SPDX-License-Identifier: MIT
#pragma once

// The controller with signalling, WebRTC and permissions replaced by doubles
// that record what is asked of them and let a test play the other side: admit
// a camera, deliver a message, end the socket, report a peer state.
#include "data/platform/permissions.h"
#include "domain/errors/engine_error.h"
#include "domain/errors/socket_error.h"
#include "domain/models/link_statuses.h"
#include "session_controller_fixture.h"
#include "support/signal_wait.h"

#include <nlohmann/json.hpp>

#include <set>

using Json = nlohmann::json;

class FakeSignaling : public LocalSignalingService {
public:
    explicit FakeSignaling(QStringList &log) : LocalSignalingService(0), m_log(log) { }

    QCoro::Task<PairingInfo> host(std::optional<QString> address, Callback onDisconnect, Callback onPeerConnected,
        MessageHandler onMessage, std::optional<QString> quality, QString token, LinkTransport transport) override
    {
        m_log.append(QStringLiteral("signaling.host(%1)").arg(address.value_or(QStringLiteral("none"))));
        tokens.append(token);
        m_onDisconnect = std::move(onDisconnect);
        m_onPeerConnected = std::move(onPeerConnected);
        m_onMessage = std::move(onMessage);
        co_return PairingInfo(address.value_or(QStringLiteral("none")), 8090, token, transport, quality);
    }
    QCoro::Task<void> join(PairingInfo pairing, MessageHandler onMessage, Callback onDisconnect) override
    {
        m_log.append(QStringLiteral("signaling.join(%1)").arg(pairing.host()));
        m_onMessage = std::move(onMessage);
        m_onDisconnect = std::move(onDisconnect);
        co_return;
    }
    void send(const nlohmann::json &message) override { sent.push_back(message); }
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
    void admitCamera() { m_onPeerConnected(); }
    void deliver(const Json &message) { waitForTask(m_onMessage(message)); }
    void endSocket() { m_onDisconnect(); }

    // Types of the messages sent, in order.
    QStringList sentTypes() const
    {
        QStringList types;
        for (const Json &message : sent)
            types.append(QString::fromStdString(message.value("type", std::string())));
        return types;
    }

    QList<NetworkDevicePtr> devices;
    QStringList tokens;
    std::vector<Json> sent;

private:
    QStringList &m_log;
    Callback m_onDisconnect;
    Callback m_onPeerConnected;
    MessageHandler m_onMessage;
};

class FakeWebRtc : public WebRtcService {
public:
    explicit FakeWebRtc(QStringList &log) : m_log(log) { }

    QCoro::Task<> createPeer(CandidateCallback onCandidate, RemoteStreamCallback onRemoteStream,
        ConnectionStateCallback onConnectionState) override
    {
        m_log.append(QStringLiteral("webRtc.createPeer"));
        m_onCandidate = std::move(onCandidate);
        m_onRemoteStream = std::move(onRemoteStream);
        m_onConnectionState = std::move(onConnectionState);
        co_return;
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
        co_return SessionDescription { QStringLiteral("answer-sdp"), QStringLiteral("answer") };
    }
    QCoro::Task<> acceptAnswer(QString sdp) override
    {
        m_log.append(QStringLiteral("webRtc.acceptAnswer(%1)").arg(sdp));
        co_return;
    }
    QCoro::Task<> addCandidate(QString candidate, std::optional<int> lineIndex, std::optional<QString> mid) override
    {
        Q_UNUSED(lineIndex);
        Q_UNUSED(mid);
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
        co_return;
    }

    // The engine's reports.
    void reportState(PeerConnectionState state) { m_onConnectionState(state); }
    void reportRemoteStream(const MediaStreamPtr &stream) { m_onRemoteStream(stream); }
    void reportCandidate(const IceCandidate &candidate) { m_onCandidate(candidate); }

    std::shared_ptr<Completer> offerGate;
    std::set<QString> refusedProfiles;
    bool refuseAll = false;
    QStringList candidates;

private:
    QStringList &m_log;
    CandidateCallback m_onCandidate;
    RemoteStreamCallback m_onRemoteStream;
    ConnectionStateCallback m_onConnectionState;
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

class SessionFlowTest : public SessionControllerTest {
protected:
    TestController &startFlows(const std::function<void(SessionServices &)> &adjust = {})
    {
        return start([this, adjust](SessionServices &services) {
            auto signalingDouble = std::make_unique<FakeSignaling>(log);
            signaling = signalingDouble.get();
            signaling->devices = { NetworkDevice::create(QStringLiteral("wlan0"), QStringLiteral("192.168.1.20"), true),
                NetworkDevice::create(QStringLiteral("eth0"), QStringLiteral("10.0.0.5"), false) };
            services.signaling = std::move(signalingDouble);
            auto webRtcDouble = std::make_unique<FakeWebRtc>(log);
            webRtc = webRtcDouble.get();
            services.webRtc = std::move(webRtcDouble);
            auto permissionsDouble = std::make_unique<FakePermissions>(log);
            permissions = permissionsDouble.get();
            services.permissions = std::move(permissionsDouble);
            if (adjust)
                adjust(services);
        });
    }

    // Every status the controller passes through, from now on.
    void recordStatuses()
    {
        QObject::connect(controller.get(), &SessionController::changed, [this] {
            if (statuses.isEmpty() || statuses.last() != controller->status())
                statuses.append(controller->status());
        });
    }

    static Json candidate(int number)
    {
        return Json { { "type", "candidate" }, { "candidate", "candidate:" + std::to_string(number) }, { "mid", "0" },
            { "lineIndex", 0 } };
    }

    FakeSignaling *signaling = nullptr;
    FakeWebRtc *webRtc = nullptr;
    FakePermissions *permissions = nullptr;
    QList<LinkStatus> statuses;
};
