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

#include <nlohmann/json.hpp>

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
        if (!QTest::qWaitFor(
                [&] { return socket.isEncrypted() || socket.state() == QAbstractSocket::UnconnectedState; }, 5000)
            || !socket.isEncrypted())
            return "no TLS: " + socket.errorString().toUtf8();
        EXPECT_EQ(socket.peerCertificate().digest(QCryptographicHash::Sha256).toHex(':').toUpper(),
            endpoint.cameraPage->sha256Fingerprint.toLatin1());
        socket.write(request);
        // Longer than the server's request deadline, which some cases wait for.
        EXPECT_TRUE(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 10000))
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
        const bool admitted = opened
            && waitUntil(
                recorder, [&] { return recorder.peerConnected > before; }, 2s);
        socket.abort();
        return admitted;
    }

    // A request to the page's side that may be answered later (a held poll).
    struct PendingRequest {
        QSslSocket socket;
        QByteArray response;

        // Waits until the server has answered and closed.
        QByteArray answer()
        {
            EXPECT_TRUE(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 25000));
            return response + socket.readAll();
        }
        bool answered() const { return !response.isEmpty(); }
    };

    std::unique_ptr<PendingRequest> startRequest(const QByteArray &request)
    {
        auto pending = std::make_unique<PendingRequest>();
        QSslSocket &socket = pending->socket;
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        QObject::connect(&socket, &QSslSocket::readyRead, [p = pending.get()] { p->response += p->socket.readAll(); });
        QObject::connect(&socket, &QSslSocket::encrypted, [&socket, request] { socket.write(request); });
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), endpoint.cameraPage->port);
        return pending;
    }

    // A POST as the page sends it, from its own origin unless told otherwise.
    QByteArray post(const QByteArray &path, const QByteArray &headers, const QByteArray &body = {},
        std::optional<QByteArray> from = std::nullopt)
    {
        return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: " + from.value_or(origin.toLatin1())
            + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + headers + "\r\n" + body;
    }

    QByteArray joinOverRequests()
    {
        const QByteArray response
            = httpsExchange(post("/signal/join", "X-Kestrova-Token: " + token.toLatin1() + "\r\n"));
        EXPECT_EQ(statusLine(response), "HTTP/1.1 200 OK");
        const auto answer = nlohmann::json::parse(response.mid(response.indexOf("\r\n\r\n") + 4).toStdString());
        return QByteArray::fromStdString(answer.at("session").get<std::string>());
    }

    QTemporaryDir folder;
    SignalingRecorder recorder;
    LocalSignalingService receiver { 0 };
    SignalingEndpoint endpoint;
    QString origin;
};

TEST_F(CameraPageServerTest, ServesOnlyThePageFilesOverTls)
{
    EXPECT_EQ(
        endpoint.cameraPage->sha256Fingerprint, CameraPageCertificate::loadOrCreate(folder.path()).sha256Fingerprint());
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

TEST_F(CameraPageServerTest, AJoinOverRequestsFollowsTheSocketsRulesAndSpendsTheToken)
{
    const QByteArray rightToken = "X-Kestrova-Token: " + token.toLatin1() + "\r\n";
    const struct {
        const char *what;
        QByteArray request;
        QByteArray status;
    } refusals[] = {
        { "foreign origin", post("/signal/join", rightToken, {}, "https://evil.example"), "HTTP/1.1 401 Unauthorized" },
        { "plain-http origin", post("/signal/join", rightToken, {}, "http://127.0.0.1"), "HTTP/1.1 401 Unauthorized" },
        { "no origin", "POST /signal/join HTTP/1.1\r\n" + rightToken + "Content-Length: 0\r\n\r\n",
            "HTTP/1.1 401 Unauthorized" },
        { "wrong token", post("/signal/join", "X-Kestrova-Token: Kq3vX9mT2pLw8RfZ4nBc7HdZ\r\n"),
            "HTTP/1.1 401 Unauthorized" },
        { "no token", post("/signal/join", {}), "HTTP/1.1 401 Unauthorized" },
        { "GET", "GET /signal/join HTTP/1.1\r\nOrigin: " + origin.toLatin1() + "\r\n" + rightToken + "\r\n",
            "HTTP/1.1 405 Method Not Allowed" },
        { "unknown path", post("/signal/joined", rightToken), "HTTP/1.1 404 Not Found" },
        { "chunked body", post("/signal/join", rightToken + "Transfer-Encoding: chunked\r\n"),
            "HTTP/1.1 411 Length Required" },
        { "two lengths", post("/signal/join", rightToken + "Content-Length: 0\r\n"), "HTTP/1.1 411 Length Required" },
        { "oversized body",
            post("/signal/send", "X-Kestrova-Session: x\r\n").replace("Content-Length: 0", "Content-Length: 300000"),
            "HTTP/1.1 413 Content Too Large" },
    };
    for (const auto &c : refusals)
        EXPECT_EQ(statusLine(httpsExchange(c.request)), c.status) << c.what;
    EXPECT_TRUE(receiver.isTokenArmed());
    EXPECT_EQ(recorder.peerConnected, 0);

    const QByteArray session = joinOverRequests();
    EXPECT_EQ(session.size(), 32);
    EXPECT_FALSE(receiver.isTokenArmed());
    EXPECT_TRUE(receiver.isAttached());
    ASSERT_TRUE(waitUntil(recorder, [&] { return recorder.peerConnected == 1; }));
    // The second phone, over either way, gets nothing.
    EXPECT_EQ(statusLine(httpsExchange(post("/signal/join", rightToken))), "HTTP/1.1 401 Unauthorized");
    EXPECT_FALSE(pageSocketAdmitted(origin, token));
}

TEST_F(CameraPageServerTest, TheJoinedPageSignalsOverRequestsUntilItLeaves)
{
    const QByteArray session = joinOverRequests();
    const QByteArray proof = "X-Kestrova-Session: " + session + "\r\n";
    const QByteArray answer = R"({"type":"answer","sdp":"v=0\r\n","quality":"720p30"})";
    const QByteArray candidate
        = R"({"type":"candidate","candidate":"candidate:1 1 UDP 1 10.0.0.2 5000 typ host","mid":"0","lineIndex":0})";

    // Only the session, from the page's origin, speaks for the camera.
    const QByteArray wrongSession = "X-Kestrova-Session: " + QByteArray(32, '0') + "\r\n";
    EXPECT_EQ(statusLine(httpsExchange(post("/signal/send", wrongSession, answer))), "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(statusLine(httpsExchange(post("/signal/send", {}, answer))), "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(statusLine(httpsExchange(post("/signal/poll", proof, {}, "https://evil.example"))),
        "HTTP/1.1 401 Unauthorized");
    EXPECT_TRUE(recorder.messages.empty());

    // Our messages arrive in the order sent; a broken line is dropped alone.
    EXPECT_EQ(statusLine(httpsExchange(post("/signal/send", proof, answer + "\n{not json\n" + candidate))),
        "HTTP/1.1 200 OK");
    ASSERT_TRUE(waitUntil(recorder, [&] { return recorder.messages.size() == 2; }));
    EXPECT_EQ(recorder.messages[0].at("type"), "answer");
    EXPECT_EQ(recorder.messages[1].at("type"), "candidate");

    // The receiver's: what waits is answered at once, as one array in order;
    // a held poll is answered when the next one comes.
    receiver.send(OfferMessage { QStringLiteral("v=0\r\n") });
    receiver.send(RequestQualityMessage { QStringLiteral("720p60") });
    const QByteArray waiting = startRequest(post("/signal/poll", proof))->answer();
    ASSERT_EQ(statusLine(waiting), "HTTP/1.1 200 OK") << waiting.toStdString();
    const auto queued = nlohmann::json::parse(waiting.mid(waiting.indexOf("\r\n\r\n") + 4).toStdString());
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].at("type"), "offer");
    EXPECT_EQ(queued[1].at("quality"), "720p60");
    const auto held = startRequest(post("/signal/poll", proof));
    QTest::qWait(300);
    EXPECT_FALSE(held->answered());
    receiver.send(QualityMessage { QStringLiteral("1080p30") });
    const QByteArray later = held->answer();
    EXPECT_TRUE(later.endsWith(R"([{"type":"quality","quality":"1080p30"}])")) << later.toStdString();

    // Leaving frees the receiver: reported as the peer leaving, and the
    // session proves nothing afterwards.
    EXPECT_EQ(statusLine(httpsExchange(post("/signal/leave", proof))), "HTTP/1.1 200 OK");
    ASSERT_TRUE(waitUntil(recorder, [&] { return recorder.disconnected == 1; }));
    EXPECT_FALSE(receiver.isAttached());
    EXPECT_EQ(statusLine(httpsExchange(post("/signal/poll", proof))), "HTTP/1.1 401 Unauthorized");
}

TEST_F(CameraPageServerTest, ABodyThatNeverEndsOrAReceiverThatClosesHoldsNothing)
{
    const QByteArray session = joinOverRequests();
    const QByteArray proof = "X-Kestrova-Session: " + session + "\r\n";
    // Announced and never sent: cut at the request's deadline.
    const QByteArray endless = post("/signal/send", proof, "{").replace("Content-Length: 1", "Content-Length: 2000");
    EXPECT_EQ(statusLine(httpsExchange(endless)), "HTTP/1.1 408 Request Timeout");

    // Our close answers the page's held poll with Gone, and reports nothing.
    const auto held = startRequest(post("/signal/poll", proof));
    QTest::qWait(300);
    waitForTask(receiver.close());
    EXPECT_EQ(statusLine(held->answer()), "HTTP/1.1 410 Gone");
    EXPECT_EQ(recorder.disconnected, 0);
}

} // namespace
