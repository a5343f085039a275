// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/link_transport.h"
#include "domain/models/network_device.h"
#include "domain/models/pairing_info.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>

class HttpRequestHead;
class QWebSocket;
class SignalingRequestGate;

// Carries the signalling of a Wi-Fi session over one WebSocket on the local
// network. On the receiver it hosts a token-guarded server that admits exactly
// one camera; on the camera it joins that server. It moves JSON objects and
// reports when the peer arrives and when the socket ends; it knows nothing of
// WebRTC or of sessions.
//
// Messages are nlohmann::json objects with a text member "type". What we send
// goes out with "type" first and the known members in protocol order, so
// callers may build messages in any order.
//
// Every public operation is virtual so that session tests can put a fake in
// its place.
class LocalSignalingService : public QObject {
    Q_OBJECT

public:
    // Receives one decoded message; the service keeps the returned task
    // running (handlers of consecutive messages may interleave) and logs any
    // error it raises.
    using MessageHandler = std::function<QCoro::Task<void>(const nlohmann::json &message)>;
    using Callback = std::function<void()>;

    // The port every receiver listens on.
    static constexpr quint16 defaultPort = 8090;

    // `port` is fixed by the protocol; tests pass 0 to get a free port, which
    // the pairing record returned by `host` then carries.
    explicit LocalSignalingService(quint16 port = defaultPort, QObject *parent = nullptr);
    ~LocalSignalingService() override;

    // Receiver side. Closes everything, arms `token` and listens on all IPv4
    // interfaces. Without `address`, the first discovered device's address is
    // used (throws SocketError when there is none). Binding failures throw
    // SocketError; the callbacks and the token then stay stored.
    virtual QCoro::Task<PairingInfo> host(std::optional<QString> address, Callback onDisconnect,
        Callback onPeerConnected, MessageHandler onMessage, std::optional<QString> quality, QString token,
        LinkTransport transport);

    // Camera side. Closes everything and connects to the pairing record's
    // WebSocket address with the token. Throws SocketError "The receiver did
    // not respond." after 8 seconds, or the WebSocket client's error text when
    // the receiver refuses or cannot be reached.
    virtual QCoro::Task<void> join(PairingInfo pairing, MessageHandler onMessage, Callback onDisconnect);

    // Sends one JSON object as one text frame if the socket is open; drops it
    // silently otherwise. Never waits.
    virtual void send(const nlohmann::json &message);

    // Ends the socket, the server and the armed token. The callbacks stay
    // stored, and `onDisconnect` never runs for a close we asked for.
    virtual QCoro::Task<void> close();

    // The machine's private IPv4 addresses that can go into a pairing link,
    // Wi-Fi first. Throws SocketError "No usable local network connection was
    // found." when there is none. Independent of the instance's state.
    virtual QList<NetworkDevicePtr> discoverNetworkDevices() const;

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
    MessageHandler m_onMessage;
    Callback m_onPeerConnected;
    Callback m_onDisconnect;
    std::optional<QByteArray> m_token;
};
