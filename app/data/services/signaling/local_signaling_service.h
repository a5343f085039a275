// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/signaling/signaling_endpoint.h"
#include "data/services/signaling/signaling_message.h"
#include "domain/models/network_device.h"
#include "domain/models/pairing_info.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class HttpRequestHead;
class QWebSocket;
class SignalingListener;
class SignalingRequestGate;

// Carries the signalling of a Wi-Fi session over one WebSocket on the local
// network. On the receiver it hosts a token-guarded server that admits exactly
// one camera; on the camera it joins that server. It moves typed messages
// (SignalingMessageCodec knows their frames) and reports to its listener when
// the peer arrives, what it says and when its socket ends; it knows nothing
// of WebRTC or of sessions.
//
// Every public operation is virtual so that session tests can put a double in
// its place.
class LocalSignalingService : public QObject {
    Q_OBJECT

public:
    // The port every receiver listens on.
    static constexpr quint16 defaultPort = 8090;

    // `port` is fixed by the protocol; tests pass 0 to get a free port, which
    // the pairing record returned by `host` then carries.
    explicit LocalSignalingService(quint16 port = defaultPort, QObject *parent = nullptr);
    ~LocalSignalingService() override;

    // Where reports go from now on; none drops them. The listener must
    // outlive the service or be replaced first.
    void setListener(SignalingListener *listener);

    // Receiver side. Closes everything, arms `token` and listens on all IPv4
    // interfaces. Without `address`, the first discovered device's address is
    // used (throws SocketError when there is none). Binding failures throw
    // SocketError; the token then stays armed.
    virtual QCoro::Task<SignalingEndpoint> host(std::optional<QString> address, QString token);

    // Camera side. Closes everything and connects to the pairing record's
    // WebSocket address with the token. Throws SocketError "The receiver did
    // not respond." after 8 seconds, or the WebSocket client's error text when
    // the receiver refuses or cannot be reached.
    virtual QCoro::Task<void> join(PairingInfo pairing);

    // Sends one message as one text frame if the socket is open; drops it
    // silently otherwise. Never waits.
    virtual void send(const SignalingMessage &message);

    // Ends the socket, the server and the armed token. A close we asked for
    // is never reported as the peer leaving.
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

protected:
    SignalingListener *listener() const { return m_listener; }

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
