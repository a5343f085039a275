// SPDX-License-Identifier: MIT
#include "data/services/local_signaling_service.h"

#include "domain/errors/socket_error.h"

#include <QWebSocket>

#include <nlohmann/json.hpp>

// Keeps the handlers, token and port of a signalling endpoint and answers queries about its state.
// host() and join() share one order: close() first, then store the handlers, then end in a
// SocketError that reaches the caller when it awaits the task. The handlers stay stored after
// that, and close() clears only the token. The three queries read the socket, the server and the
// token separately, so one may hold while another does not.
struct LocalSignalingService::Subscription {
    QList<QMetaObject::Connection> connections;
};

LocalSignalingService::LocalSignalingService(quint16 port, QObject *parent) : QObject(parent), m_port(port)
{
}

LocalSignalingService::~LocalSignalingService() = default;

QCoro::Task<PairingInfo> LocalSignalingService::host(std::optional<QString> address, Callback onDisconnect,
    Callback onPeerConnected, MessageHandler onMessage, std::optional<QString> quality, QString token,
    LinkTransport transport)
{
    co_await close();
    m_onDisconnect = std::move(onDisconnect);
    m_onPeerConnected = std::move(onPeerConnected);
    m_onMessage = std::move(onMessage);
    // Armed only after close(), which would reset it again; it stays armed through the throw
    // below.
    m_token = token.toUtf8();
    throw SocketError(QStringLiteral("Could not listen."));
    co_return PairingInfo(address.value_or(QString()), m_port, token, transport, quality);
}

QCoro::Task<void> LocalSignalingService::join(PairingInfo, MessageHandler onMessage, Callback onDisconnect)
{
    co_await close();
    m_onMessage = std::move(onMessage);
    m_onDisconnect = std::move(onDisconnect);
    throw SocketError(QStringLiteral("The receiver did not respond."));
}

void LocalSignalingService::send(const nlohmann::json &)
{
}

QCoro::Task<void> LocalSignalingService::close()
{
    m_token.reset();
    co_return;
}

QList<NetworkDevicePtr> LocalSignalingService::discoverNetworkDevices() const
{
    throw SocketError(QStringLiteral("No usable local network connection was found."));
}

bool LocalSignalingService::isAttached() const
{
    return m_socket != nullptr;
}
bool LocalSignalingService::isHosting() const
{
    return m_server != nullptr;
}
bool LocalSignalingService::isTokenArmed() const
{
    return m_token.has_value();
}
