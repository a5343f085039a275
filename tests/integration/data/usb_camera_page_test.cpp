// SPDX-License-Identifier: MIT
// The camera page at the computer's end of a USB tunnel: plain HTTP on the
// loopback only, the phone's browser's localhost as the only Origin, and the
// same one-time token and request bounds as the page on the network.
#include "data/services/signaling/local_signaling_service.h"
#include "domain/models/network_device.h"

#include "support/qt_printers.h"
#include "support/signaling_test_support.h"
#include "support/wait_for_task.h"

#include <QCoroWebSocket>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <QWebSocket>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The fixture hosts the page with this value, and a browser must present the same one in its
// address.
const QString token = QStringLiteral("Kq3vX9mT2pLw8RfZ4nBc7HdY");

class UsbCameraPageTest : public testing::Test {
protected:
    void SetUp() override
    {
        receiver.setListener(&recorder);
        // Port 0 lets the system choose a free port, so tests do not collide. The real number
        // comes back in the endpoint, and everything below has to use that.
        endpoint = waitForTask(receiver.hostOnLoopback(0, token));
        ASSERT_EQ(endpoint.address, QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(endpoint.cameraPage.has_value());
        ASSERT_EQ(endpoint.cameraPage->port, endpoint.port);
    }

    void TearDown() override { waitForTask(receiver.close()); }

    // An open socket is not yet enough to count as admitted: the service must also report a new
    // peer to its listener. The count is taken before connecting, so an earlier peer cannot be
    // mistaken for this one.
    bool admitted(const QString &from, const QString &presented)
    {
        QWebSocket socket(from);
        const QUrl url(QStringLiteral("ws://127.0.0.1:%1/ws?token=%2").arg(endpoint.port).arg(presented));
        const int before = recorder.peerConnected;
        const bool opened = QCoro::waitFor(qCoro(socket).open(url, 5s));
        // A refused handshake ends the check here, so refusals do not spend the 2 seconds of
        // waiting.
        const bool in = opened && waitUntil(recorder, [&] { return recorder.peerConnected > before; }, 2s);
        socket.abort();
        return in;
    }

    QString localhost(quint16 port) const { return QStringLiteral("http://localhost:%1").arg(port); }

    // Declared before the receiver and so destroyed after it, which keeps the listener alive for
    // as long as the service may call it.
    SignalingRecorder recorder;
    LocalSignalingService receiver { 0 };
    SignalingEndpoint endpoint;
};

TEST_F(UsbCameraPageTest, ThePageIsPlainHttpOnTheLoopbackOnly)
{
    // The request is sent as bare text, so the 200 shows that no encryption is expected on this
    // port.
    const QByteArray index = rawExchange(endpoint.port, "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_EQ(statusLine(index), "HTTP/1.1 200 OK");
    EXPECT_EQ(statusLine(rawExchange(endpoint.port, "GET /etc/passwd HTTP/1.1\r\n\r\n")), "HTTP/1.1 404 Not Found");

    // No other address of this machine reaches it: only the tunnel does.
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.isLoopback() || address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        QTcpSocket socket;
        socket.connectToHost(address, endpoint.port);
        EXPECT_FALSE(socket.waitForConnected(2000)) << address.toString().toStdString();
    }
}

TEST_F(UsbCameraPageTest, OnlyThePhonesLocalhostOriginAndTheTokenOnceGetIn)
{
    const quint16 port = endpoint.port;
    // Each row has one thing wrong: the scheme, the port, the host, a missing origin, or the last
    // letter of the token.
    const struct {
        QString origin;
        QString token;
    } refused[] = {
        { QStringLiteral("https://localhost:%1").arg(port), token },
        { QStringLiteral("http://localhost:%1").arg(port + 1), token },
        { QStringLiteral("http://evil.example"), token },
        { QString(), token },
        { localhost(port), QStringLiteral("Kq3vX9mT2pLw8RfZ4nBc7HdZ") },
    };
    for (const auto &c : refused)
        EXPECT_FALSE(admitted(c.origin, c.token)) << c.origin.toStdString();
    // Refused attempts must not use up the token, or a stray request could lock the phone out.
    EXPECT_TRUE(receiver.isTokenArmed());

    EXPECT_TRUE(admitted(localhost(port), token));
    // Waits until the service has seen the first peer go, so the refusals below come from the used
    // token and not from a connection that is still open.
    ASSERT_TRUE(waitUntil(recorder, [&] { return recorder.disconnected == 1; }));
    EXPECT_FALSE(admitted(localhost(port), token));
    EXPECT_FALSE(admitted(QStringLiteral("http://127.0.0.1:%1").arg(port), token));
}

// The numeric form is accepted as an origin while the token is unused, so its refusal at the end
// of the test above is due to the token.
TEST_F(UsbCameraPageTest, TheLoopbackByNumberIsThePageToo)
{
    EXPECT_TRUE(admitted(QStringLiteral("http://127.0.0.1:%1").arg(endpoint.port), token));
}

} // namespace
