// SPDX-License-Identifier: MIT
#include "data/platform/camera_page_certificate.h"
#include "data/services/signaling/local_signaling_service.h"
#include "support/signaling_test_support.h"
#include "support/wait_for_task.h"

#include <QCoro/QCoroWebSocket>
#include <QDir>
#include <QFile>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

const QString token = QStringLiteral("Kq3vX9mT2pLw8RfZ4nBc7HdY");

TEST(CameraPageCertificateTest, IsMadeOnceKeptPrivateAndReplacedWhenUnusable)
{
    const QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("camera-page"));
    const CameraPageCertificate made = CameraPageCertificate::loadOrCreate(folder);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^([0-9A-F]{2}:){31}[0-9A-F]{2}$"))
                    .match(made.sha256Fingerprint())
                    .hasMatch())
        << made.sha256Fingerprint().toStdString();
    EXPECT_EQ(made.privateKey().algorithm(), QSsl::Ec);
    EXPECT_EQ(QFile::permissions(folder + QStringLiteral("/key.pem")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_FALSE(QFile::permissions(folder) & (QFileDevice::ReadOther | QFileDevice::ReadGroup));
    // Valid no longer than Safari accepts, and from a little before now.
    EXPECT_LE(made.certificate().effectiveDate().daysTo(made.certificate().expiryDate()),
        CameraPageCertificate::validDays + 1);
    EXPECT_LE(made.certificate().effectiveDate(), QDateTime::currentDateTimeUtc());

    // Kept: the same certificate on the next start, so the phone's one-time
    // warning and the fingerprint stay as they were.
    EXPECT_EQ(CameraPageCertificate::loadOrCreate(folder).sha256Fingerprint(), made.sha256Fingerprint());

    // A key that is not the certificate's, or a damaged file, makes a new pair.
    const QTemporaryDir other;
    const CameraPageCertificate stranger = CameraPageCertificate::loadOrCreate(other.path());
    QFile::remove(folder + QStringLiteral("/key.pem"));
    ASSERT_TRUE(QFile::copy(other.filePath(QStringLiteral("key.pem")), folder + QStringLiteral("/key.pem")));
    const CameraPageCertificate remade = CameraPageCertificate::loadOrCreate(folder);
    EXPECT_NE(remade.sha256Fingerprint(), made.sha256Fingerprint());
    EXPECT_NE(remade.sha256Fingerprint(), stranger.sha256Fingerprint());
    QFile damaged(folder + QStringLiteral("/certificate.pem"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("-----BEGIN CERTIFICATE-----\nnot one\n-----END CERTIFICATE-----\n");
    damaged.close();
    EXPECT_NE(CameraPageCertificate::loadOrCreate(folder).sha256Fingerprint(), remade.sha256Fingerprint());
}

// A receiver hosting on loopback with the camera page on a free port.
class CameraPageServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        receiver.setListener(&recorder);
        receiver.setCameraPage(0, folder.path());
        endpoint = waitForTask(receiver.host(QStringLiteral("127.0.0.1"), token));
        ASSERT_TRUE(endpoint.cameraPage.has_value());
        origin = QStringLiteral("https://127.0.0.1:%1").arg(endpoint.cameraPage->port);
    }

    void TearDown() override { waitForTask(receiver.close()); }

    // One request over TLS; the whole response, as the server closes after
    // it. The server runs on this thread: the client waits in the event loop.
    QByteArray httpsExchange(const QByteArray &request)
    {
        QSslSocket socket;
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        QByteArray response;
        QObject::connect(&socket, &QSslSocket::readyRead, [&] { response += socket.readAll(); });
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), endpoint.cameraPage->port);
        if (!QTest::qWaitFor([&] { return socket.isEncrypted() || socket.state() == QAbstractSocket::UnconnectedState; },
                5000)
            || !socket.isEncrypted())
            return "no TLS: " + socket.errorString().toUtf8();
        EXPECT_EQ(socket.peerCertificate().digest(QCryptographicHash::Sha256).toHex(':').toUpper(),
            endpoint.cameraPage->sha256Fingerprint.toLatin1());
        socket.write(request);
        EXPECT_TRUE(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 5000))
            << "the server keeps the connection after its answer";
        return response + socket.readAll();
    }

    // Whether a browser-like socket from `from` with `presented` gets in.
    bool pageSocketAdmitted(const QString &from, const QString &presented)
    {
        QWebSocket socket(from);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket.setSslConfiguration(tls);
        const QUrl url(QStringLiteral("wss://127.0.0.1:%1/ws?token=%2").arg(endpoint.cameraPage->port).arg(presented));
        const int before = recorder.peerConnected;
        const bool opened = QCoro::waitFor(qCoro(socket).open(url, 5s));
        const bool admitted = opened && waitUntil(recorder, [&] { return recorder.peerConnected > before; }, 2s);
        socket.abort();
        return admitted;
    }

    QTemporaryDir folder;
    SignalingRecorder recorder;
    LocalSignalingService receiver { 0 };
    SignalingEndpoint endpoint;
    QString origin;
};

TEST_F(CameraPageServerTest, ServesOnlyThePageFilesOverTls)
{
    EXPECT_EQ(endpoint.cameraPage->sha256Fingerprint,
        CameraPageCertificate::loadOrCreate(folder.path()).sha256Fingerprint());
    const QByteArray index = httpsExchange("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(statusLine(index), "HTTP/1.1 200 OK");
    EXPECT_TRUE(index.contains("Content-Type: text/html; charset=utf-8\r\n"));
    EXPECT_TRUE(index.contains("Content-Security-Policy: default-src 'none';"));
    EXPECT_TRUE(index.contains("<script src=\"camera.js\"></script>"));

    const struct {
        QByteArray request;
        QByteArray status;
    } cases[] = {
        { "GET /camera.js?x=1 HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK" },
        { "GET /camera.css HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK" },
        { "HEAD / HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK" },
        { "GET /index.html HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found" },
        { "GET /../../etc/passwd HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found" },
        { "GET /%2e%2e/camera.js HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found" },
        { "GET /camera-page/ HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found" },
        { "GET :/camera-page/camera.js HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found" },
        { "POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 405 Method Not Allowed" },
        { "GET / HTTP/1.1\r\nBad Header\r\n\r\n", "HTTP/1.1 400 Bad Request" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(statusLine(httpsExchange(c.request)), c.status) << c.request.toStdString();
    // A HEAD answer has no body.
    EXPECT_TRUE(httpsExchange("HEAD / HTTP/1.1\r\n\r\n").endsWith("\r\n\r\n"));
}

TEST_F(CameraPageServerTest, ThePageSocketNeedsThePagesOwnOriginAndTheTokenOnce)
{
    // Refusals spend nothing.
    EXPECT_FALSE(pageSocketAdmitted(QStringLiteral("https://evil.example"), token));
    EXPECT_FALSE(pageSocketAdmitted(QStringLiteral("http://127.0.0.1:%1").arg(endpoint.cameraPage->port), token));
    EXPECT_FALSE(pageSocketAdmitted(QString(), token));
    EXPECT_FALSE(pageSocketAdmitted(origin, QStringLiteral("Kq3vX9mT2pLw8RfZ4nBc7HdZ")));
    EXPECT_TRUE(receiver.isTokenArmed());

    EXPECT_TRUE(pageSocketAdmitted(origin, token));
    EXPECT_FALSE(receiver.isTokenArmed());
    ASSERT_TRUE(waitUntil(recorder, [&] { return recorder.disconnected == 1; }));
    // The second phone, with the same address, gets nothing.
    EXPECT_FALSE(pageSocketAdmitted(origin, token));
}

TEST_F(CameraPageServerTest, ThePagesOriginOpensNothingOnTheAppsPort)
{
    const QByteArray request = upgradeRequest("/ws?token=" + token.toLatin1(), "Origin: " + origin.toLatin1() + "\r\n");
    EXPECT_EQ(statusLine(rawExchange(endpoint.port, request)), "HTTP/1.1 401 Unauthorized");
    EXPECT_TRUE(receiver.isTokenArmed());
}

} // namespace
