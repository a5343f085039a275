// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>

#include <chrono>
#include <functional>
#include <optional>

class HttpRequestHead;
class QTcpServer;
class QTcpSocket;
class QTimer;
class QWebSocket;
class QWebSocketServer;

// The listening side of signalling. Reads each request head itself, asks
// `admit` whether to let it through, and only then hands the connection to
// the WebSocket handshake; everything else is answered and closed without a
// handshake. Because it faces the local network, it bounds what a client can
// make it hold: the size and duration of a head, the connections waiting at
// once, and one upgrade in progress at a time.
//
// Serving the page, it is the camera page's side (over TLS on the network,
// where the head's deadline covers the handshake too; in plain HTTP on the
// loopback, where a USB tunnel ends): a request under
// "/signal/" goes whole (head and body) to the request handler, for browsers
// that cannot keep a secure WebSocket, and any other request that is no
// WebSocket upgrade is answered by CameraPage.
class SignalingRequestGate : public QObject {
    Q_OBJECT

public:
    using AdmitRule = std::function<bool(const HttpRequestHead &head)>;
    // The whole response to a request, or nothing when the handler kept the
    // connection to answer later (it then owns the socket).
    using RequestHandler = std::function<std::optional<QByteArray>(
        const HttpRequestHead &head, const QByteArray &body, QTcpSocket *socket)>;

    // Connections that have not finished sending their head, at once.
    static constexpr int maxWaitingConnections = 32;
    // Time a client has to send its whole head.
    static constexpr std::chrono::milliseconds headTimeout { 5000 };
    // Largest request body taken; a body must arrive, with its head, within
    // `headTimeout`.
    static constexpr qsizetype maxBodySize = 256 * 1024;

    enum class Serves { signallingOnly, cameraPage };

    explicit SignalingRequestGate(AdmitRule admit, Serves serves = Serves::signallingOnly,
        std::optional<QSslConfiguration> tls = std::nullopt, QObject *parent = nullptr);
    ~SignalingRequestGate() override;

    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const;
    quint16 serverPort() const;
    // Stops listening and cuts every connection still in the gate, at once.
    // Safe to call from a slot of `upgraded`.
    void close();
    // Where requests under "/signal/" go (on the app's side too, once it has
    // one); on the page's side without one they are answered 404.
    void setRequestHandler(RequestHandler handler);

Q_SIGNALS:
    // An admitted request finished its WebSocket handshake. The receiver
    // takes ownership of `socket`.
    void upgraded(QWebSocket *socket);

private:
    void acceptConnections();
    void readHead(QTcpSocket *socket);
    void respondAndClose(QTcpSocket *socket, QByteArrayView status);
    void sendAndClose(QTcpSocket *socket, const QByteArray &response);
    void handleRequest(QTcpSocket *socket, const HttpRequestHead &head, qsizetype headSize);
    void forget(QTcpSocket *socket);
    void finishUpgrade();

    AdmitRule m_admit;
    RequestHandler m_handler;
    QTcpServer *m_server;
    bool m_servesPage;
    QWebSocketServer *m_webSocketServer;
    // Connections still sending their head, each with its deadline.
    QHash<QTcpSocket *, QTimer *> m_waiting;
    // The same connections, oldest first.
    QList<QTcpSocket *> m_waitingOrder;
    // The admitted connection whose handshake is still running.
    QPointer<QTcpSocket> m_upgrading;
    bool m_shutDown = false;
};
