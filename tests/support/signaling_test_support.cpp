// SPDX-License-Identifier: MIT
#include "support/signaling_test_support.h"

#include "data/services/signaling/signaling_message_codec.h"

#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

// Turns the signaling service's callbacks into stored values, each followed by a changed signal on
// which waitUntil re-checks its condition in a nested event loop. The value is stored before the
// signal goes out, so a condition checked from it already sees the new state. The remaining
// helpers build a WebSocket upgrade request, send it over a plain socket and cut the status line
// from the answer.
void SignalingRecorder::onSignalingPeerConnected()
{
    ++peerConnected;
    Q_EMIT changed();
    if (peerConnectedHook)
        peerConnectedHook();
}

void SignalingRecorder::onSignalingMessage(const SignalingMessage &message)
{
    const std::string frame = SignalingMessageCodec::encode(message);
    // Parsing an empty frame would throw, so such a message is kept as a placeholder and still
    // counts as one entry.
    messages.push_back(frame.empty() ? nlohmann::json { { "type", "malformed" } } : nlohmann::json::parse(frame));
    Q_EMIT changed();
}

void SignalingRecorder::onSignalingPeerDisconnected()
{
    ++disconnected;
    Q_EMIT changed();
}

bool waitUntil(SignalingRecorder &recorder, const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    // If the condition already holds, no further changed may come to wake the loop.
    if (condition())
        return true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&recorder, &SignalingRecorder::changed, &loop, [&] {
        if (condition())
            loop.quit();
    });
    deadline.start(timeout);
    loop.exec();
    // The loop also ends on the deadline, so the condition is asked once more.
    return condition();
}

QByteArray upgradeRequest(const QByteArray &target, const QByteArray &extraHeaders)
{
    // Each extra header line must bring its own line break; the last one added here is the blank
    // line that ends the head.
    return "GET " + target
        + " HTTP/1.1\r\n"
          "Host: 127.0.0.1\r\n"
          "Upgrade: websocket\r\n"
          "Connection: Upgrade\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
          "Sec-WebSocket-Version: 13\r\n"
        + extraHeaders + "\r\n";
}

QByteArray rawExchange(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    QByteArray response;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::connected, &socket, [&] { socket.write(request); });
    // Our responses have no body, so the head is the whole answer; a 101
    // leaves the connection open, which is why this does not wait for a close.
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] {
        response += socket.readAll();
        // The head may arrive in pieces, so the blank line is looked for in everything gathered so
        // far.
        if (response.contains("\r\n\r\n"))
            loop.quit();
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    deadline.start(std::chrono::seconds(10));
    loop.exec();
    // Picks up bytes still buffered when a close, an error or the deadline ended the loop.
    response += socket.readAll();
    return response;
}

QByteArray statusLine(const QByteArray &response)
{
    const qsizetype end = response.indexOf("\r\n");
    return end < 0 ? response : response.first(end);
}
