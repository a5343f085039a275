// SPDX-License-Identifier: MIT
#pragma once

#include <QSslConfiguration>
#include <QTcpServer>

// A listening socket whose connections speak TLS. Each connection is handed
// out at once, with its handshake still running, so whoever takes it bounds
// the handshake and the request that follows as one: Qt's own QSslServer
// holds connections until their handshake ends, out of the caller's reach.
class TlsTcpServer : public QTcpServer {
    Q_OBJECT

public:
    explicit TlsTcpServer(QSslConfiguration configuration, QObject *parent = nullptr);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QSslConfiguration m_configuration;
};
