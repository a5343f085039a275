// SPDX-License-Identifier: MIT
#include "data/services/signaling/signaling_request_gate.h"

#include "data/services/signaling/camera_page.h"
#include "data/services/signaling/http_request_head.h"
#include "data/services/signaling/http_response.h"
#include "data/services/signaling/tls_tcp_server.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>

namespace {

// The body length a request announces: 0 when it announces none, nothing
// when the announcement is unusable (repeated, not a plain number, or a
// chunked body, whose end we would have to parse).
std::optional<qsizetype> announcedBodyLength(const HttpRequestHead &head)
{
    if (!head.headerValues("transfer-encoding").isEmpty())
        return std::nullopt;
    const QList<QByteArray> lengths = head.headerValues("content-length");
    if (lengths.isEmpty())
        return 0;
    const QByteArray &text = lengths.first();
    if (lengths.size() != 1 || text.isEmpty() || text.size() > 9
        || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return text.toLongLong();
}

} // namespace

SignalingRequestGate::SignalingRequestGate(
    AdmitRule admit, Serves serves, std::optional<QSslConfiguration> tls, QObject *parent)
    : QObject(parent),
      m_admit(std::move(admit)),
      m_server(tls ? new TlsTcpServer(*tls, this) : new QTcpServer(this)),
      m_servesPage(serves == Serves::cameraPage),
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

void SignalingRequestGate::setRequestHandler(RequestHandler handler)
{
    m_handler = std::move(handler);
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
        connect(deadline, &QTimer::timeout, socket, [this, socket] { respondAndClose(socket, "408 Request Timeout"); });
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
            respondAndClose(socket, "431 Request Header Fields Too Large");
        return;
    }
    const std::optional<HttpRequestHead> head = HttpRequestHead::parse(QByteArrayView(buffered).first(end));
    if (!head) {
        respondAndClose(socket, "400 Bad Request");
        return;
    }
    // The app's side takes requests too, once it has a handler for them: a
    // remembered camera asks there for its way back in.
    if ((m_servesPage || m_handler) && head->path().startsWith("/signal/")) {
        handleRequest(socket, *head, end);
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
        respondAndClose(socket, "401 Unauthorized");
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

void SignalingRequestGate::handleRequest(QTcpSocket *socket, const HttpRequestHead &head, qsizetype headSize)
{
    const std::optional<qsizetype> bodyLength = announcedBodyLength(head);
    if (!bodyLength) {
        respondAndClose(socket, "411 Length Required");
        return;
    }
    if (*bodyLength > maxBodySize) {
        respondAndClose(socket, "413 Content Too Large");
        return;
    }
    // Room for exactly this request; until it is all here the head's
    // deadline keeps running, so a body that never ends costs no more than
    // a head that never ends.
    const qsizetype total = headSize + *bodyLength;
    socket->setReadBufferSize(std::max(total, HttpRequestHead::maxSize));
    if (socket->bytesAvailable() < total)
        return;
    const QByteArray request = socket->read(total);
    forget(socket);
    disconnect(socket, nullptr, this, nullptr);
    if (!m_handler) {
        sendAndClose(socket, HttpResponse::empty("404 Not Found"));
        return;
    }
    if (const std::optional<QByteArray> response = m_handler(head, request.sliced(headSize), socket))
        sendAndClose(socket, *response);
}

void SignalingRequestGate::respondAndClose(QTcpSocket *socket, QByteArrayView status)
{
    sendAndClose(socket, HttpResponse::empty(status));
}

void SignalingRequestGate::sendAndClose(QTcpSocket *socket, const QByteArray &response)
{
    forget(socket);
    disconnect(socket, nullptr, this, nullptr);
    HttpResponse::sendAndClose(socket, response);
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
