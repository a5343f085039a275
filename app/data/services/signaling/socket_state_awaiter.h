// SPDX-License-Identifier: MIT
#pragma once

#include <QCoro/QCoroTask>
#include <QAbstractSocket>
#include <QList>
#include <QPointer>
#include <QWebSocket>

#include <coroutine>

// Suspends until `socket` reaches one of `states` or is destroyed, resuming
// from the event loop. QCoro 0.8's signal awaiter is not used for this: when
// the signal comes twice in a row, the second delivery touches the awaiter
// after the coroutine went on, which is a use-after-free.
class SocketStateAwaiter {
public:
    SocketStateAwaiter(QWebSocket *socket, QList<QAbstractSocket::SocketState> states);

    bool await_ready() const;
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const { }

    // Waits for the close handshake (a second at most: then the socket is
    // cut) and then lets the socket go.
    static QCoro::Task<void> finishClosing(QWebSocket *socket);

private:
    QPointer<QWebSocket> m_socket;
    QList<QAbstractSocket::SocketState> m_states;
};
