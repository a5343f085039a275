// SPDX-License-Identifier: MIT
#include "data/services/signaling/socket_state_awaiter.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <memory>

namespace {

// How long a local close waits for the peer to acknowledge before cutting.
constexpr std::chrono::seconds closeHandshakeTimeout { 1 };

} // namespace

SocketStateAwaiter::SocketStateAwaiter(QWebSocket *socket, QList<QAbstractSocket::SocketState> states)
    : m_socket(socket)
    , m_states(std::move(states))
{
}

bool SocketStateAwaiter::await_ready() const
{
    return !m_socket || m_states.contains(m_socket->state());
}

void SocketStateAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    // The listener carries the connections; deleting it ends them all.
    auto *listener = new QObject;
    auto woken = std::make_shared<bool>(false);
    auto wake = [listener, handle, woken] {
        if (*woken)
            return;
        *woken = true;
        listener->deleteLater();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    };
    QObject::connect(m_socket, &QWebSocket::stateChanged, listener,
        [wake, states = m_states](QAbstractSocket::SocketState state) {
            if (states.contains(state))
                wake();
        });
    QObject::connect(m_socket, &QObject::destroyed, listener, wake);
}

QCoro::Task<void> SocketStateAwaiter::finishClosing(QWebSocket *socket)
{
    QPointer<QWebSocket> guard(socket);
    auto *deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, socket, &QWebSocket::abort);
    deadline->start(closeHandshakeTimeout);
    socket->close();
    // Named first: GCC 12 cannot build a braced list inside a co_await.
    const QList<QAbstractSocket::SocketState> closed { QAbstractSocket::UnconnectedState };
    co_await SocketStateAwaiter(socket, closed);
    if (guard)
        guard->deleteLater();
}
