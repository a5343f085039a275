// SPDX-License-Identifier: MIT
#include "data/services/signaling/http_request_head.h"
#include "data/services/signaling/local_signaling_service.h"
#include "domain/errors/socket_error.h"
#include "domain/models/pairing_info.h"
#include "support/qt_printers.h"
#include "support/signaling_test_support.h"
#include "support/wait_for_task.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroWebSocket>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Runs LocalSignalingService as both ends of a link on loopback: one instance hosts and admits a
// camera that shows the token, the other joins through a PairingInfo. The fixture hosts before
// each test, and a test then joins with the real client, with a plain QWebSocket, or with raw
// bytes when the status line matters. What the services report lands in the recorders, and
// waitUntil() runs until the recorded state fits. The later tests replace the receiver with small
// TCP servers that stay silent, answer early or refuse, to check the joining side alone.
const QString token = QStringLiteral("Kq3vX9mT2pLw8RfZ4nBc7HdY");

// A receiver hosting on a free loopback port, and helpers to reach it the way
// a camera would.
class SignalingServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The listeners are set before hosting starts, so no event can come before someone records
        // it.
        receiver.setListener(&recorder);
        camera.setListener(&cameraRecorder);
        host();
    }

    // Hosts again on a free port; the link a camera would scan follows.
    void host()
    {
        // The receiver is built with port 0, which lets the system choose. The port is known only
        // from the result, so the link has to be built again after each host().
        endpoint = waitForTask(receiver.host(QStringLiteral("127.0.0.1"), token));
        pairing = std::make_unique<PairingInfo>(endpoint.address, endpoint.port, token, LinkTransport::wifi);
        port = endpoint.port;
    }

    void TearDown() override
    {
        // Some tests have closed one side already, so close() must also work on a service with
        // nothing left to close.
        waitForTask(camera.close());
        waitForTask(receiver.close());
    }

    // Joins with the real client and waits until the receiver admitted it.
    void joinCamera()
    {
        waitForTask(camera.join(*pairing));
        // The count is not reset, so this helper fits the first admission of a test; after a
        // second one the count would be 2 and the wait would fail.
        ASSERT_TRUE(waitUntil(recorder, [&] { return recorder.peerConnected == 1; }));
    }

    // A raw WebSocket client that presents the token in the query only.
    std::unique_ptr<QWebSocket> openRawCamera()
    {
        auto socket = std::make_unique<QWebSocket>();
        const bool opened = QCoro::waitFor(qCoro(*socket).open(pairing->websocketUri(), 5s));
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns nothing. A
        // failed open still returns the socket, and the test goes on to fail at its own checks.
        EXPECT_TRUE(opened) << socket->errorString().toStdString();
        EXPECT_TRUE(waitUntil(recorder, [&] { return recorder.peerConnected == 1; }));
        return socket;
    }

    QByteArray requestStatus(const QByteArray &request) { return statusLine(rawExchange(port, request)); }

    // The recorders are declared before the services that report to them, so they are destroyed
    // after them.
    SignalingRecorder recorder;
    SignalingRecorder cameraRecorder;
    LocalSignalingService receiver { 0 };
    LocalSignalingService camera;
    SignalingEndpoint endpoint;
    std::unique_ptr<PairingInfo> pairing;
    quint16 port = 0;
};

TEST_F(SignalingServiceTest, HostReturnsWhereItListensAndArmsTheToken)
{
    EXPECT_EQ(endpoint.address, QStringLiteral("127.0.0.1"));
    EXPECT_NE(endpoint.port, 0);
    EXPECT_TRUE(receiver.isHosting());
    EXPECT_TRUE(receiver.isTokenArmed());
}

struct RefusedRequest {
    const char *name;
    QByteArray request;
};

// Every request here must be answered 401 with an empty body, and must leave
// the token armed: a camera with the right link still gets in afterwards.
TEST_F(SignalingServiceTest, RefusedRequestsGet401AndChangeNothing)
{
    // This query is right in full, so a case that uses it is refused for the one thing its name
    // says.
    const QByteArray query = "/ws?token=" + token.toUtf8();
    const std::vector<RefusedRequest> cases = {
        { "no token", upgradeRequest("/ws") },
        { "wrong token in the query", upgradeRequest("/ws?token=wrong") },
        { "token one character short", upgradeRequest(query.chopped(1)) },
        { "wrong token in the header", upgradeRequest("/ws", "X-Kestrova-Token: wrong\r\n") },
        { "right query, wrong header: the header wins", upgradeRequest(query, "X-Kestrova-Token: wrong\r\n") },
        { "empty header hides the right query", upgradeRequest(query, "X-Kestrova-Token:\r\n") },
        { "non-empty Origin", upgradeRequest(query, "Origin: http://192.168.1.9\r\n") },
        { "plain GET without upgrade", "GET " + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" },
        { "other path", upgradeRequest("/other?token=" + token.toUtf8()) },
        { "path with trailing slash", upgradeRequest("/ws/?token=" + token.toUtf8()) },
        { "path in other case", upgradeRequest("/WS?token=" + token.toUtf8()) },
        { "root path", upgradeRequest("/?token=" + token.toUtf8()) },
        { "POST upgrade", upgradeRequest(query).replace("GET ", "POST ") },
        { "WebSocket version 8", upgradeRequest(query).replace("Version: 13", "Version: 8") },
    };
    for (const RefusedRequest &refused : cases) {
        SCOPED_TRACE(refused.name);
        const QByteArray response = rawExchange(port, refused.request);
        // The reason must not show in the answer: wrong token, wrong path and wrong method all get
        // the same line.
        EXPECT_EQ(statusLine(response), "HTTP/1.1 401 Unauthorized");
        // The blank line that closes the head is also the end of the response, which proves the
        // body is empty.
        EXPECT_TRUE(response.endsWith("Content-Length: 0\r\nConnection: close\r\n\r\n")) << response.toStdString();
        EXPECT_TRUE(receiver.isTokenArmed());
        EXPECT_FALSE(receiver.isAttached());
    }
    EXPECT_EQ(recorder.peerConnected, 0);
    // Joining last, with the link from SetUp, shows that none of the refusals above used the token
    // up.
    joinCamera();
}

TEST_F(SignalingServiceTest, HeaderNamesMatchWithoutRegardToCase)
{
    // The token is in the header alone, as the path has no query. An Origin header is present but
    // empty, which is accepted; the same header with a value is refused with 401 in the test
    // above.
    const QByteArray request = upgradeRequest("/ws", "x-KESTROVA-token: " + token.toUtf8() + "\r\nORIGIN:\r\n")
                                   .replace("Upgrade: websocket", "UPGRADE: WebSocket");
    EXPECT_EQ(statusLine(rawExchange(port, request)), "HTTP/1.1 101 Switching Protocols");
    EXPECT_TRUE(waitUntil(recorder, [&] { return recorder.peerConnected == 1; }));
}

TEST_F(SignalingServiceTest, AdmittedCameraSpendsTheTokenAndMessagesFlowBothWays)
{
    joinCamera();
    EXPECT_TRUE(receiver.isAttached());
    EXPECT_FALSE(receiver.isTokenArmed());
    EXPECT_TRUE(camera.isAttached());

    // Both sides send before either is awaited, so the messages may cross on the wire.
    receiver.send(OfferMessage { QStringLiteral("v=0\r\n") });
    camera.send(AnswerMessage { QStringLiteral("v=0\r\n"), QStringLiteral("hd") });
    ASSERT_TRUE(waitUntil(cameraRecorder, [&] { return cameraRecorder.messages.size() == 1; }));
    ASSERT_TRUE(waitUntil(recorder, [&] { return recorder.messages.size() == 1; }));
    EXPECT_EQ(cameraRecorder.messages[0], (nlohmann::json { { "type", "offer" }, { "sdp", "v=0\r\n" } }));
    EXPECT_EQ(recorder.messages[0]["quality"], "hd");
    // Still 1: the messages did not make the receiver report the camera again.
    EXPECT_EQ(recorder.peerConnected, 1);
}

TEST_F(SignalingServiceTest, SecondCameraAndReturningCameraAreRefused)
{
    joinCamera();
    // A second camera with the very same link while the first is attached.
    LocalSignalingService second;
    SignalingRecorder secondRecorder;
    second.setListener(&secondRecorder);
    // The token was spent when the first camera got in, so the same link is refused while that
    // camera is attached.
    EXPECT_THROW(waitForTask(second.join(*pairing)), SocketError);
    // The same attempt in raw bytes, because the exception from join() does not prove which status
    // was sent.
    EXPECT_EQ(requestStatus(upgradeRequest("/ws?token=" + token.toUtf8())), "HTTP/1.1 401 Unauthorized");

    // The first camera leaves; its link is spent, so coming back fails too,
    // and so does a request without any token.
    waitForTask(camera.close());
    // The receiver learns of the departure through the socket, some time after close() has
    // returned on the camera's side, so it has to be awaited.
    ASSERT_TRUE(waitUntil(recorder, [&] { return recorder.disconnected == 1; }));
    EXPECT_TRUE(receiver.isHosting());
    EXPECT_FALSE(receiver.isTokenArmed());
    EXPECT_EQ(cameraRecorder.disconnected, 0) << "a local close must not report a disconnect";
    try {
        waitForTask(camera.join(*pairing));
        FAIL() << "a spent token admitted a camera";
    } catch (const SocketError &error) {
        // The 401 shows that the receiver is still listening and said no; a closed port would also
        // throw a SocketError, but without it.
        EXPECT_TRUE(error.text().contains(QStringLiteral("401"))) << error.what();
    }
    EXPECT_EQ(requestStatus(upgradeRequest("/ws")), "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(recorder.peerConnected, 1);
}

TEST_F(SignalingServiceTest, CloseWhileAttachedDoesNotReportADisconnect)
{
    joinCamera();
    // The order of the checks matters: the receiver's state is settled when close() returns, while
    // the camera hears of it later.
    waitForTask(receiver.close());
    EXPECT_FALSE(receiver.isAttached());
    EXPECT_FALSE(receiver.isHosting());
    // The camera sees the receiver go; the receiver, which closed, hears nothing.
    ASSERT_TRUE(waitUntil(cameraRecorder, [&] { return cameraRecorder.disconnected == 1; }));
    EXPECT_EQ(recorder.disconnected, 0);
    EXPECT_FALSE(camera.isAttached());
}

TEST_F(SignalingServiceTest, CloseFromThePeerConnectedCallbackIsSafe)
{
    // Closed and hosted again so that the hook is in place before any camera can arrive; the
    // second host() arms the token anew and may get another port.
    waitForTask(receiver.close());
    bool closing = false;
    // The hook runs inside the receiver's own callback, so close() works on the object that is
    // calling. It is started here but not awaited, as waiting would run a nested event loop within
    // that callback.
    recorder.peerConnectedHook = [&] {
        closing = true;
        auto close = receiver.close();
    };
    host();
    // The receiver may close before the camera has read the handshake's
    // answer, so the join may fail or succeed and then end.
    try {
        waitForTask(camera.join(*pairing));
        ASSERT_TRUE(waitUntil(cameraRecorder, [&] { return cameraRecorder.disconnected == 1; }));
    } catch (const SocketError &) {
    }
    // Checked after both outcomes of the join: without it the test would also pass if the hook had
    // not run.
    EXPECT_TRUE(closing);
    EXPECT_FALSE(receiver.isHosting());
    EXPECT_EQ(recorder.disconnected, 0);
}

TEST_F(SignalingServiceTest, SendBeforeTheSocketExistsSendsNothing)
{
    camera.send(CandidateMessage { QStringLiteral("early"), std::nullopt, std::nullopt });
    // The task runs up to its first wait and returns, so the next send falls in the time when a
    // join is under way but no connection is open.
    auto join = camera.join(*pairing);
    camera.send(CandidateMessage { QStringLiteral("during join"), std::nullopt, std::nullopt });
    waitForTask(std::move(join));
    camera.send(CandidateMessage { QStringLiteral("after join"), std::nullopt, std::nullopt });
    ASSERT_TRUE(waitUntil(recorder, [&] { return !recorder.messages.empty(); }));
    // Frames on one socket arrive in order, so had either early message gone
    // out, it would be first.
    EXPECT_EQ(recorder.messages.front()["candidate"], "after join");
}

TEST_F(SignalingServiceTest, WhatWeSendPutsTypeFirstAndMembersInProtocolOrder)
{
    auto raw = openRawCamera();
    QStringList frames;
    // These frames do not pass through the recorder, so its changed signal is raised by hand to
    // make waitUntil() look at its condition again.
    QObject::connect(raw.get(), &QWebSocket::textMessageReceived, raw.get(), [&](const QString &text) {
        frames << text;
        Q_EMIT recorder.changed();
    });
    receiver.send(AnswerMessage { QStringLiteral("s"), QStringLiteral("hd") });
    // An absent mid must appear as null while the index 0 must stay 0, so a zero may not be taken
    // for a missing value.
    receiver.send(CandidateMessage { QStringLiteral("c"), std::nullopt, 0 });
    ASSERT_TRUE(waitUntil(recorder, [&] { return frames.size() == 2; }));
    // Compared as text, since comparing parsed JSON objects would not notice a different order of
    // members.
    EXPECT_EQ(frames[0], QStringLiteral(R"({"type":"answer","sdp":"s","quality":"hd"})"));
    EXPECT_EQ(frames[1], QStringLiteral(R"({"type":"candidate","candidate":"c","mid":null,"lineIndex":0})"));
}

TEST_F(SignalingServiceTest, FramesThatAreNotObjectsAreIgnoredAndTheSocketStaysOpen)
{
    auto raw = openRawCamera();
    // This frame and the next two are valid JSON, an array, a number and a string, so they pass
    // the parser and must be dropped for not being objects.
    raw->sendTextMessage(QStringLiteral("[1,2,3]"));
    raw->sendTextMessage(QStringLiteral("42"));
    raw->sendTextMessage(QStringLiteral("\"offer\""));
    // The content would be a good offer; it is dropped because it came as a binary frame.
    raw->sendBinaryMessage(R"({"type":"offer","sdp":"binary"})");
    raw->sendTextMessage(QStringLiteral("{\"type\": \"offer\", ")); // malformed: dropped and logged
    // Frames arrive in order, so once this one is recorded the five before it have been handled,
    // and a count of 1 means that all were dropped.
    raw->sendTextMessage(QStringLiteral(R"({"type":"offer","sdp":"marker"})"));
    ASSERT_TRUE(waitUntil(recorder, [&] { return !recorder.messages.empty(); }));
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0]["sdp"], "marker");
    EXPECT_TRUE(receiver.isAttached());
    EXPECT_EQ(recorder.disconnected, 0);
}

TEST_F(SignalingServiceTest, OnlyMessagesTheSessionMustSeeAreDelivered)
{
    // Unknown types and members the protocol says to ignore never reach the
    // listener; a known message with members of the wrong kind arrives as
    // malformed, so the session can report it. The socket stays open.
    auto raw = openRawCamera();
    raw->sendTextMessage(QStringLiteral(R"({"type":"hello","sdp":"x"})"));
    raw->sendTextMessage(QStringLiteral(R"({"sdp":"no type"})"));
    raw->sendTextMessage(QStringLiteral(R"({"type":"quality","quality":5})"));
    raw->sendTextMessage(QStringLiteral(R"({"type":"candidate","candidate":7})"));
    raw->sendTextMessage(QStringLiteral(R"({"type":"answer","sdp":5})"));
    // The marker: of the five frames before it just one may leave a trace, the malformed entry, so
    // this one must be second.
    raw->sendTextMessage(QStringLiteral(R"({"type":"quality","quality":"sd"})"));
    ASSERT_TRUE(waitUntil(recorder, [&] { return recorder.messages.size() == 2; }));
    EXPECT_EQ(recorder.messages[0], (nlohmann::json { { "type", "malformed" } }));
    EXPECT_EQ(recorder.messages[1], (nlohmann::json { { "type", "quality" }, { "quality", "sd" } }));
    EXPECT_TRUE(receiver.isAttached());
    EXPECT_EQ(recorder.disconnected, 0);
}

TEST_F(SignalingServiceTest, PeerSocketEndingRunsOnDisconnectOnce)
{
    auto raw = openRawCamera();
    // Drops the connection without a WebSocket closing handshake, as a camera that loses its
    // network would.
    raw->abort();
    // Waiting for at least one and then checking for exactly one lets a double report fail the
    // test instead of timing out in the wait.
    ASSERT_TRUE(waitUntil(recorder, [&] { return recorder.disconnected >= 1; }));
    EXPECT_EQ(recorder.disconnected, 1);
    EXPECT_FALSE(receiver.isAttached());
    EXPECT_TRUE(receiver.isHosting());
}

TEST_F(SignalingServiceTest, BindingAnOccupiedPortFailsAndKeepsTheToken)
{
    // Unlike the fixture's receiver this one has a fixed port, which the receiver already holds,
    // so it cannot fall back to a free one.
    LocalSignalingService second { port };
    EXPECT_THROW(waitForTask(second.host(QStringLiteral("127.0.0.1"), token)), SocketError);
    EXPECT_FALSE(second.isHosting());
    // The token is armed even though listening failed, so a host() that throws does not leave the
    // service without one.
    EXPECT_TRUE(second.isTokenArmed());
}

TEST_F(SignalingServiceTest, JoinRefusedPropagatesTheClientError)
{
    // Address and port are right, so the refusal can only be about the token.
    const PairingInfo wrong(QStringLiteral("127.0.0.1"), port, QStringLiteral("wrong"), LinkTransport::wifi);
    try {
        waitForTask(camera.join(wrong));
        FAIL() << "joined with a wrong token";
    } catch (const SocketError &error) {
        EXPECT_TRUE(error.text().startsWith(QStringLiteral("The receiver at 127.0.0.1:%1 could not be reached: ")
                                                .arg(port)))
            << error.what();
        EXPECT_TRUE(error.text().contains(QStringLiteral("401"))) << error.what();
    }
    EXPECT_FALSE(camera.isAttached());
    EXPECT_TRUE(receiver.isTokenArmed());
}

TEST(SignalingJoinTest, JoinTimesOutAgainstAListenerThatNeverAnswers)
{
    // Accepts the TCP connection, then never says a word.
    QTcpServer silent;
    // The system completes the TCP connection by itself, so the camera gets as far as sending its
    // upgrade and then waits for an answer.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    LocalSignalingService camera;
    SignalingRecorder recorder;
    camera.setListener(&recorder);
    const PairingInfo pairing(QStringLiteral("127.0.0.1"), silent.serverPort(), token, LinkTransport::wifi);
    try {
        waitForTask(camera.join(pairing));
        FAIL() << "join succeeded against a silent listener";
    } catch (const SocketError &error) {
        // The wording differs from "could not be reached": the timeout has its own message.
        EXPECT_EQ(error.text(), QStringLiteral("The receiver at 127.0.0.1:%1 did not respond.").arg(silent.serverPort()));
    }
    EXPECT_FALSE(camera.isAttached());
    // The camera was not attached at any time, so the failure comes from join() alone and not as a
    // disconnect as well.
    EXPECT_EQ(recorder.disconnected, 0);
}

TEST(SignalingJoinTest, AMessageInTheSameWriteAsTheHandshakeAnswerIsKept)
{
    // A receiver that answers the upgrade and sends its first message in
    // one write, as a fast receiver or a busy machine may.
    QTcpServer eager;
    ASSERT_TRUE(eager.listen(QHostAddress::LocalHost));
    QObject::connect(&eager, &QTcpServer::newConnection, &eager, [&eager] {
        QTcpSocket *peer = eager.nextPendingConnection();
        // The request may come in several reads, so the bytes are gathered in a buffer shared with
        // the handler, which outlives this function's scope.
        auto head = std::make_shared<QByteArray>();
        QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer, head] {
            head->append(peer->readAll());
            if (!head->contains("\r\n\r\n"))
                return;
            QByteArray key;
            // Splitting at the line feed leaves a carriage return at the end of each line;
            // trimmed() takes it off, or the hash below would be wrong.
            for (const QByteArray &line : head->split('\n')) {
                if (line.toLower().startsWith("sec-websocket-key:"))
                    key = line.mid(line.indexOf(':') + 1).trimmed();
            }
            // The answer RFC 6455 asks for: the client's key followed by this fixed text, hashed
            // with SHA-1 and written in Base64. A client drops the connection if it does not
            // match.
            const QByteArray accept
                = QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
                      .toBase64();
            const QByteArray payload = R"({"type":"offer","sdp":"first"})";
            // 0x81 marks a final text frame and the second byte is the length, here 30. One byte
            // is enough up to 125, and a server's frames carry no mask.
            const QByteArray frame = QByteArray(1, char(0x81)) + QByteArray(1, char(payload.size())) + payload;
            // Head and frame go out in one write, so the camera may find the message in its buffer
            // before it has finished with the handshake.
            peer->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                        "Sec-WebSocket-Accept: "
                + accept + "\r\n\r\n" + frame);
        });
    });
    LocalSignalingService camera;
    SignalingRecorder recorder;
    camera.setListener(&recorder);
    const PairingInfo pairing(QStringLiteral("127.0.0.1"), eager.serverPort(), token, LinkTransport::wifi);
    waitForTask(camera.join(pairing));
    ASSERT_TRUE(waitUntil(
        recorder, [&] { return !recorder.messages.empty(); }, 3s));
    // A client that set up its message handling only after the handshake could lose this frame and
    // the wait above would run out.
    EXPECT_EQ(recorder.messages[0], (nlohmann::json { { "type", "offer" }, { "sdp", "first" } }));
    waitForTask(camera.close());
}

// Whoever answers at the link's address writes the refusal's reason phrase;
// the failure shown to the user names the address and masks the rest.
TEST(SignalingJoinTest, ARefusalsOwnWordsAreShownMasked)
{
    QTcpServer hostile;
    ASSERT_TRUE(hostile.listen(QHostAddress::LocalHost));
    QObject::connect(&hostile, &QTcpServer::newConnection, &hostile, [&hostile] {
        QTcpSocket *peer = hostile.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer] {
            peer->readAll();
            // The reason phrase holds terminal control sequences, one that clears the screen and
            // one that sets the window title.
            peer->write("HTTP/1.1 403 \x1b[2J\x1b]0;owned\x07 Go away\r\nContent-Length: 0\r\n\r\n");
            peer->disconnectFromHost();
        });
    });
    LocalSignalingService camera;
    const PairingInfo pairing(QStringLiteral("127.0.0.1"), hostile.serverPort(), token, LinkTransport::wifi);
    try {
        waitForTask(camera.join(pairing));
        FAIL() << "joined a listener that refused";
    } catch (const SocketError &error) {
        EXPECT_TRUE(error.text().startsWith(
            QStringLiteral("The receiver at 127.0.0.1:%1 could not be reached: ").arg(hostile.serverPort())))
            << error.what();
        // The whole message is checked, not just the reason phrase, so no control character may
        // remain in any part of it.
        EXPECT_FALSE(std::any_of(error.text().begin(), error.text().end(), [](QChar c) { return !c.isPrint(); }))
            << error.what();
        // The token was part of the request, so an error text that quotes the requested URL would
        // show it.
        EXPECT_FALSE(error.text().contains(token));
    }
}

TEST(SignalingJoinTest, CloseCancelsAJoinInProgress)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    LocalSignalingService camera;
    const PairingInfo pairing(QStringLiteral("127.0.0.1"), silent.serverPort(), token, LinkTransport::wifi);
    auto join = camera.join(pairing);
    // Waits until the connection has arrived, so that close() meets a join in the middle of its
    // handshake and not one that has hardly begun.
    ASSERT_TRUE(QCoro::waitFor(qCoro(&silent, &QTcpServer::newConnection, 5s)).has_value());
    waitForTask(camera.close());
    // The join has to end with an error; a caller awaiting it would otherwise hang after the
    // close.
    EXPECT_THROW(waitForTask(std::move(join)), SocketError);
    EXPECT_FALSE(camera.isAttached());
}

// The head of the request a join sends, as a listener that records it and
// then hangs up receives it.
QByteArray joinRequestHead(const QString &joinToken)
{
    // Declared before the listener and the camera, since the handlers write to it while both are
    // alive.
    QByteArray head;
    QTcpServer listener;
    EXPECT_TRUE(listener.listen(QHostAddress::LocalHost));
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = listener.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&head, socket] {
            head += socket->readAll();
            // Hanging up only after the blank line means the head is complete when join() fails,
            // and the failure then ends the wait.
            if (head.contains("\r\n\r\n"))
                socket->disconnectFromHost();
        });
    });
    LocalSignalingService camera;
    const PairingInfo pairing(QStringLiteral("127.0.0.1"), listener.serverPort(), joinToken, LinkTransport::wifi);
    EXPECT_THROW(waitForTask(camera.join(pairing)), SocketError);
    return head;
}

// Split at every line feed, bare ones included: a receiver may honour those.
QList<QByteArray> headerLines(const QByteArray &head)
{
    QList<QByteArray> lines = head.left(head.indexOf("\r\n\r\n")).split('\n');
    // The first line is the request line, which has no name and value to compare.
    lines.removeFirst();
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

TEST(SignalingJoinTest, ATokenBuiltInCodeCannotAddHeadersToTheJoin)
{
    // The control case: an ordinary token does travel in the header, so its absence below is
    // caused by the token and not by a join that sends no such header.
    const QByteArray plain = joinRequestHead(token);
    EXPECT_TRUE(headerLines(plain).contains("X-Kestrova-Token: " + token.toUtf8())) << plain.toStdString();

    // Three ways to end a header value early: a full line break, a bare line feed and a zero
    // character.
    const QString hostile[] = {
        token + QStringLiteral("\r\nOrigin: http://evil\r\nX-Injected: 1"),
        token + QStringLiteral("\nX-Injected: 1"),
        token + QChar(u'\0') + QStringLiteral("X-Injected: 1"),
    };
    for (const QString &joinToken : hostile) {
        const QByteArray head = joinRequestHead(joinToken);
        // The percent sign right after the plain part shows that the next character was escaped in
        // the query instead of being sent as it is.
        ASSERT_TRUE(head.startsWith("GET /ws?token=" + token.toUtf8() + "%")) << head.toStdString();
        EXPECT_FALSE(head.contains('\0'));
        for (const QByteArray &line : headerLines(head)) {
            const QByteArray name = line.left(line.indexOf(':')).toLower();
            // The token's own header must be missing as well: a token like this is left out of the
            // headers and goes in the query alone.
            EXPECT_TRUE(name != "x-injected" && name != "origin" && name != "x-kestrova-token") << head.toStdString();
        }
    }
}

// ---- The gate faces the local network ----

TEST_F(SignalingServiceTest, OverLongHeadIsRefusedWith431)
{
    // The value alone has the maximum size, so with its name and the rest of the request the head
    // is over the limit.
    const QByteArray padding = "X-Padding: " + QByteArray(HttpRequestHead::maxSize, 'a') + "\r\n";
    EXPECT_EQ(requestStatus(upgradeRequest("/ws?token=" + token.toUtf8(), padding)),
        "HTTP/1.1 431 Request Header Fields Too Large");
    QByteArray manyHeaders;
    // These 100 headers add up to just 990 bytes (10 of 9 bytes and 90 of 10), and the answer is a
    // different one, 400: here their number is refused, not their size.
    for (int i = 0; i < 100; ++i)
        manyHeaders += "X-H" + QByteArray::number(i) + ": 1\r\n";
    EXPECT_EQ(requestStatus(upgradeRequest("/ws?token=" + token.toUtf8(), manyHeaders)), "HTTP/1.1 400 Bad Request");
    // Both requests carried the right token, and being refused did not spend it.
    EXPECT_TRUE(receiver.isTokenArmed());
}

TEST_F(SignalingServiceTest, SlowHeadIsCutOffWith408)
{
    // Half a head, then silence: the gate must not wait for ever.
    const QByteArray request = upgradeRequest("/ws?token=" + token.toUtf8());
    // The raw exchange stays open until the receiver ends it, so the answer can come only from the
    // receiver's own time limit.
    EXPECT_EQ(requestStatus(request.first(request.size() / 2)), "HTTP/1.1 408 Request Timeout");
    EXPECT_TRUE(receiver.isTokenArmed());
    // The gate is still in order after the timeout: a camera with the link gets in.
    joinCamera();
}

TEST_F(SignalingServiceTest, OversizedMessageDisconnectsThePeer)
{
    auto raw = openRawCamera();
    // 300 * 1024 letters make a message of over 307200 bytes. It is well-formed JSON of a known
    // type, so its size is the one reason to reject it.
    const QString huge
        = QStringLiteral(R"({"type":"offer","sdp":")") + QString(300 * 1024, QLatin1Char('v')) + QStringLiteral("\"}");
    raw->sendTextMessage(huge);
    ASSERT_TRUE(waitUntil(recorder, [&] { return recorder.disconnected == 1; }));
    // The message must not be delivered before the peer is dropped, not even in part.
    EXPECT_TRUE(recorder.messages.empty());
    EXPECT_FALSE(receiver.isAttached());
}

TEST_F(SignalingServiceTest, AFloodOfRefusedRequestsDoesNotDisturbTheAttachedCamera)
{
    joinCamera();
    // Idle connections that never send a head fill the gate's waiting room...
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    // The sockets are kept in the vector so that they stay open during the whole flood; none of
    // them sends a byte.
    for (int i = 0; i < 40; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QStringLiteral("127.0.0.1"), port);
    }
    // ...while 1000 refused upgrades arrive and the camera keeps talking.
    QElapsedTimer timer;
    timer.start();
    int refused = 0;
    for (int i = 0; i < 1000; ++i) {
        // Each request waits for its answer before the next one starts, so a request without an
        // answer would show in the count.
        const QByteArray status = requestStatus(upgradeRequest("/ws?token=guess" + QByteArray::number(i)));
        if (status == "HTTP/1.1 401 Unauthorized")
            ++refused;
        // True for 0, 50, 100 and so on up to 950, which makes 20 messages in each direction, the
        // number awaited below.
        if (i % 50 == 0) {
            const CandidateMessage candidate { QString::number(i), std::nullopt, std::nullopt };
            camera.send(candidate);
            receiver.send(candidate);
        }
    }
    ASSERT_TRUE(waitUntil(recorder, [&] { return recorder.messages.size() == 20; }));
    ASSERT_TRUE(waitUntil(cameraRecorder, [&] { return cameraRecorder.messages.size() == 20; }));
    // The last message sent is the last received, so the order held under load.
    EXPECT_EQ(recorder.messages.back()["candidate"], "950");
    EXPECT_TRUE(receiver.isAttached());
    EXPECT_TRUE(camera.isAttached());
    EXPECT_EQ(recorder.disconnected, 0);
    EXPECT_EQ(cameraRecorder.disconnected, 0);
    // Idlers lose their place to newcomers, so every request got its answer.
    EXPECT_EQ(refused, 1000);
    // Not one of the guessed tokens was reported as a second peer.
    EXPECT_EQ(recorder.peerConnected, 1);
    // The time is printed for information only; no check depends on it, as it varies with the
    // machine.
    std::printf(
        "1000 refused requests beside 40 idle connections took %lld ms\n", static_cast<long long>(timer.elapsed()));
}

} // namespace

TEST_F(SignalingServiceTest, APeerThatFloodsHasItsMessagesDroppedUnreadAndIsLetGo)
{
    auto raw = openRawCamera();
    // A valid message of a known type, so if one is dropped it is for the rate and not for its
    // content.
    const QString message = QStringLiteral(R"({"type":"request_quality","quality":"720p30"})");
    // A burst the size of a session's start goes through whole.
    for (int i = 0; i < LocalSignalingService::maxMessageBurst; ++i)
        raw->sendTextMessage(message);
    // Reaching the full count shows that nothing in the first burst was held back.
    ASSERT_TRUE(waitUntil(recorder, [&] {
        return recorder.messages.size() == std::size_t(LocalSignalingService::maxMessageBurst);
    }));

    // Then a flood far past the rate, for longer than a peer may keep it up.
    QElapsedTimer flooding;
    flooding.start();
    // The time limit keeps the test from running for ever if the receiver does not let go; the
    // loop then ends with a count of 0 and the check after it fails.
    while (recorder.disconnected == 0 && flooding.elapsed() < 15000) {
        for (int i = 0; i < 200; ++i)
            raw->sendTextMessage(message);
        // The pause also runs the event loop, without which nothing would be sent or read. With
        // 200 messages a round and up to 50 ms between rounds, that is about 4000 a second. Its
        // result is not needed, since the loop condition looks again.
        waitUntil(recorder, [&] { return recorder.disconnected > 0; }, std::chrono::milliseconds(50));
    }
    EXPECT_EQ(recorder.disconnected, 1);
    EXPECT_FALSE(receiver.isAttached());
    // What was read is bounded by the rate, not by what was sent.
    const double seconds = double(flooding.elapsed()) / 1000.0;
    // The clock started after the first burst, so two bursts are allowed for, plus the rate over
    // the flood and one second of slack. A flood of 4 seconds may thus deliver two bursts and five
    // seconds' worth of messages, however many were sent.
    EXPECT_LE(recorder.messages.size(),
        std::size_t(LocalSignalingService::maxMessageBurst * 2 + LocalSignalingService::maxMessagesPerSecond * (seconds + 1)));
}
