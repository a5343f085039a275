// SPDX-License-Identifier: MIT
#include "data/services/signaling/signaling_request_gate.h"

#include "data/services/signaling/camera_page.h"
#include "data/services/signaling/http_request_head.h"
#include "data/services/signaling/tls_tcp_server.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

// After a response, a client gets this long to take it before the connection
// is cut.
constexpr std::chrono::milliseconds lingerTimeout { 2000 };

} // namespace

SignalingRequestGate::SignalingRequestGate(AdmitRule admit, std::optional<QSslConfiguration> tls, QObject *parent)
    : QObject(parent),
      m_admit(std::move(admit)),
      m_server(tls ? new TlsTcpServer(*tls, this) : new QTcpServer(this)),
      m_servesPage(tls.has_value()),
      m_webSocketServer(new QWebSocketServer(QStringLiteral("Kestrova"), QWebSocketServer::NonSecureMode, this))
{
    m_webSocketServer->setHandshakeTimeout(headTimeout);
    connect(m_server, &QTcpServer::newConnection, this, &SignalingRequestGate::acceptConnections);
    connect(m_webSocketServer, &QWebSocketServer::newConnection, this, &SignalingRequestGate::finishUpgrade);
}

SignalingRequestGate::~SignalingRequestGate()
{
    close();
}

void SignalingRequestGate::close()
{
    // The sockets are our children and would go with us anyway; aborting
    // now means nothing more is read or half-sent meanwhile.
    m_shutDown = true;
    m_server->close();
    const QList<QTcpSocket *> waiting = m_waitingOrder;
    for (QTcpSocket *socket : waiting) {
        forget(socket);
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        socket->deleteLater();
    }
    if (m_upgrading)
        m_upgrading->abort();
    m_upgrading.clear();
}

bool SignalingRequestGate::listen(const QHostAddress &address, quint16 port)
{
    return m_server->listen(address, port);
}

QString SignalingRequestGate::errorString() const
{
    return m_server->errorString();
}

quint16 SignalingRequestGate::serverPort() const
{
    return m_server->serverPort();
}

void SignalingRequestGate::acceptConnections()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        if (m_waiting.size() >= maxWaitingConnections) {
            // Too many half-sent heads: drop the one that has waited longest.
            // A camera sends its head at once, so it is never the oldest for
            // long, while a client that trickles or idles loses its place to
            // every newcomer instead of locking newcomers out.
            QTcpSocket *oldest = m_waitingOrder.takeFirst();
            forget(oldest);
            disconnect(oldest, nullptr, this, nullptr);
            oldest->abort();
            oldest->deleteLater();
        }
        // The head is read in place (peeked) and handed on unread to the
        // handshake, so the socket's buffer is the only copy; capping it caps
        // what one client can make us hold.
        socket->setReadBufferSize(HttpRequestHead::maxSize);
        auto *deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket,
            [this, socket] { respondAndClose(socket, "HTTP/1.1 408 Request Timeout"); });
        deadline->start(headTimeout);
        m_waiting.insert(socket, deadline);
        m_waitingOrder.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readHead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (m_waiting.contains(socket)) {
                forget(socket);
                socket->deleteLater();
            }
        });
        if (socket->bytesAvailable() > 0)
            readHead(socket);
    }
}

void SignalingRequestGate::readHead(QTcpSocket *socket)
{
    if (!m_waiting.contains(socket))
        return;
    const QByteArray buffered = socket->peek(HttpRequestHead::maxSize);
    const qsizetype end = HttpRequestHead::findEnd(buffered);
    if (end < 0) {
        if (buffered.size() >= HttpRequestHead::maxSize)
            respondAndClose(socket, "HTTP/1.1 431 Request Header Fields Too Large");
        return;
    }
    const std::optional<HttpRequestHead> head = HttpRequestHead::parse(QByteArrayView(buffered).first(end));
    if (!head) {
        respondAndClose(socket, "HTTP/1.1 400 Bad Request");
        return;
    }
    if (m_servesPage && !head->isWebSocketUpgrade()) {
        sendAndClose(socket, CameraPage::respond(*head));
        return;
    }
    // One handshake at a time: a second camera racing the first must not get
    // through while the first is still being upgraded.
    const bool upgradeRunning = m_upgrading && m_upgrading->state() == QAbstractSocket::ConnectedState;
    if (upgradeRunning || !m_admit(*head)) {
        respondAndClose(socket, "HTTP/1.1 401 Unauthorized");
        return;
    }
    forget(socket);
    disconnect(socket, nullptr, this, nullptr);
    // The WebSocket frames that follow are bounded per message by the socket
    // that takes over, so the head's cap must not stall them.
    socket->setReadBufferSize(0);
    m_upgrading = socket;
    // The handshake reads the head we only peeked at.
    m_webSocketServer->handleConnection(socket);
}

void SignalingRequestGate::respondAndClose(QTcpSocket *socket, QByteArrayView statusLine)
{
    sendAndClose(socket, statusLine.toByteArray() + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

void SignalingRequestGate::sendAndClose(QTcpSocket *socket, const QByteArray &response)
{
    forget(socket);
    disconnect(socket, nullptr, this, nullptr);
    socket->write(response);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(lingerTimeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->disconnectFromHost();
}

void SignalingRequestGate::forget(QTcpSocket *socket)
{
    if (QTimer *deadline = m_waiting.take(socket)) {
        deadline->deleteLater();
        m_waitingOrder.removeOne(socket);
    }
}

void SignalingRequestGate::finishUpgrade()
{
    while (QWebSocket *socket = m_webSocketServer->nextPendingConnection()) {
        // The connection must live exactly as long as the WebSocket on top of
        // it, not as long as this gate.
        if (m_upgrading && (m_upgrading->parent() == this || m_upgrading->parent() == m_webSocketServer))
            m_upgrading->setParent(socket);
        m_upgrading.clear();
        if (m_shutDown) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setParent(nullptr);
        Q_EMIT upgraded(socket);
    }
}
