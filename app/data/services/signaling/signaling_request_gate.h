// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>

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
class SignalingRequestGate : public QObject {
    Q_OBJECT

public:
    using AdmitRule = std::function<bool(const HttpRequestHead &head)>;

    // Connections that have not finished sending their head, at once.
    static constexpr int maxWaitingConnections = 32;
    // Time a client has to send its whole head.
    static constexpr std::chrono::milliseconds headTimeout { 5000 };

    explicit SignalingRequestGate(AdmitRule admit, QObject *parent = nullptr);
    ~SignalingRequestGate() override;

    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const;
    quint16 serverPort() const;
    // Stops listening and cuts every connection still in the gate, at once.
    // Safe to call from a slot of `upgraded`.
    void close();

Q_SIGNALS:
    // An admitted request finished its WebSocket handshake. The receiver
    // takes ownership of `socket`.
    void upgraded(QWebSocket *socket);

private:
    void acceptConnections();
    void readHead(QTcpSocket *socket);
    void respondAndClose(QTcpSocket *socket, QByteArrayView statusLine);
    void forget(QTcpSocket *socket);
    void finishUpgrade();

    AdmitRule m_admit;
    QTcpServer *m_server;
    QWebSocketServer *m_webSocketServer;
    // Connections still sending their head, each with its deadline.
    QHash<QTcpSocket *, QTimer *> m_waiting;
    // The same connections, oldest first.
    QList<QTcpSocket *> m_waitingOrder;
    // The admitted connection whose handshake is still running.
    QPointer<QTcpSocket> m_upgrading;
    bool m_shutDown = false;
};
