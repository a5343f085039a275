// SPDX-License-Identifier: MIT
// The USB tunnel's media port: the engine's agent listens without reusing
// addresses, so a port that our last session closed (held in TIME_WAIT for a
// minute) cannot be listened on again, and the next session must take
// another one or its offer goes out without a way in.
#include "data/services/webrtc/ice_tunnel_route.h"

#include "support/qt_printers.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A free port with the next one free too, to run the case on.
quint16 freePair()
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, 0))
            continue;
        const quint16 port = server.serverPort();
        server.close();
        if (port < 65535 && IceTunnelRoute::freePort(port, 1) == port && IceTunnelRoute::freePort(port + 1, 1))
            return port;
    }
    return 0;
}

TEST(IceTunnelPortTest, APortOurClosedConnectionHoldsIsPassedOver)
{
    const quint16 port = freePair();
    ASSERT_NE(port, 0);
    EXPECT_EQ(IceTunnelRoute::freePort(port, 2), port);

    // A connection to `port` that our side closes first leaves it in TIME_WAIT.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(client.waitForConnected(2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 2000));
    QTcpSocket *accepted = server.nextPendingConnection();
    server.close();
    accepted->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; }, 2000));
    client.close();

    EXPECT_EQ(IceTunnelRoute::freePort(port, 2), port + 1);
    EXPECT_EQ(IceTunnelRoute::freePort(port, 1), std::nullopt);
}

} // namespace
