// SPDX-License-Identifier: MIT
#include "data/services/signaling/tls_tcp_server.h"

#include <QSslSocket>

#include <utility>

// Turns each accepted descriptor into a QSslSocket owned by the server, starts the server side of
// TLS on it and queues it as a pending connection.
TlsTcpServer::TlsTcpServer(QSslConfiguration configuration, QObject *parent)
    : QTcpServer(parent), m_configuration(std::move(configuration))
{
}

void TlsTcpServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QSslSocket(this);
    socket->setSslConfiguration(m_configuration);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->startServerEncryption();
    addPendingConnection(socket);
}
