// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/signaling/signaling_service.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class HttpRequestHead;
class QWebSocket;
class SignalingListener;
class SignalingRequestGate;

// The signalling of a Wi-Fi session over one WebSocket on the local network;
// SignalingMessageCodec knows its frames.
class LocalSignalingService : public QObject, public SignalingService {
    Q_OBJECT

public:
    // The port every receiver listens on.
    static constexpr quint16 defaultPort = 8090;

    // `port` is fixed by the protocol; tests pass 0 to get a free port, which
    // the pairing record returned by `host` then carries.
    explicit LocalSignalingService(quint16 port = defaultPort, QObject *parent = nullptr);
    ~LocalSignalingService() override;

    void setListener(SignalingListener *listener) override;
    QCoro::Task<SignalingEndpoint> host(std::optional<QString> address, QString token) override;
    QCoro::Task<void> join(PairingInfo pairing) override;
    void send(const SignalingMessage &message) override;
    QCoro::Task<void> close() override;
    QList<NetworkDevicePtr> discoverNetworkDevices() const override;

    // Whether a peer socket is attached (for views and tests).
    bool isAttached() const;
    // Whether the server is listening.
    bool isHosting() const;
    // Whether a token is armed, i.e. a camera could still be admitted.
    bool isTokenArmed() const;

private:
    struct Subscription;

    void admit(QWebSocket *socket);
    void attachSocket(QWebSocket *socket);
    void handleDisconnect();
    void handleTextMessage(const QString &text);
    bool shouldAdmit(const HttpRequestHead &head) const;

    quint16 m_port;
    SignalingRequestGate *m_server = nullptr;
    QPointer<QWebSocket> m_socket;
    // The client socket of a join still connecting.
    QPointer<QWebSocket> m_joining;
    std::unique_ptr<Subscription> m_subscription;
    SignalingListener *m_listener = nullptr;
    std::optional<QByteArray> m_token;
};
