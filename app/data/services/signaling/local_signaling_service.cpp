// SPDX-License-Identifier: MIT
#include "data/services/signaling/local_signaling_service.h"

#include "core/utils/constant_time.h"
#include "core/utils/printable_text.h"
#include "data/platform/camera_page_certificate.h"
#include "data/services/signaling/http_request_head.h"
#include "data/services/signaling/http_response.h"
#include "data/services/signaling/network_device_discovery.h"
#include "data/services/signaling/page_request_channel.h"
#include "data/services/remembered/camera_key_proof.h"
#include "data/services/signaling/remembered_camera_door.h"
#include "data/services/signaling/signaling_listener.h"
#include "data/services/signaling/signaling_message_codec.h"
#include "data/services/signaling/signaling_request_gate.h"
#include "data/services/signaling/socket_state_awaiter.h"
#include "domain/errors/format_error.h"
#include "domain/errors/socket_error.h"
#include "domain/models/pairing_info.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <iterator>
#include <chrono>
#include <coroutine>
#include <memory>
#include <utility>

// A camera page address that names no signalling port means this one.
static_assert(LocalSignalingService::defaultPort == PairingInfo::defaultWifiPort);

namespace {

Q_LOGGING_CATEGORY(lcSignaling, "kestrova.signaling", QtInfoMsg)

using namespace std::chrono_literals;

constexpr auto joinTimeout = 8s;
// An SDP with its candidates is a few KiB; nothing in the protocol comes near
// this, so a peer that sends more is broken or hostile.
constexpr quint64 maxMessageSize = 256 * 1024;

// Qt 6.4 names the error signal `error`, overloaded with the getter.
constexpr auto socketError = QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error);

void limitIncomingMessages(QWebSocket *socket)
{
    socket->setMaxAllowedIncomingMessageSize(maxMessageSize);
    socket->setMaxAllowedIncomingFrameSize(maxMessageSize);
}

} // namespace

// What ties us to the attached socket's frames and end; dropping it is what
// keeps a local close from looking like the peer leaving.
struct LocalSignalingService::Subscription {
    QList<QMetaObject::Connection> connections;

    ~Subscription()
    {
        for (const auto &connection : connections)
            QObject::disconnect(connection);
    }
};

LocalSignalingService::LocalSignalingService(quint16 port, QObject *parent) : QObject(parent), m_port(port)
{
}

LocalSignalingService::~LocalSignalingService()
{
    m_subscription.reset();
    if (m_socket)
        m_socket->abort();
    if (m_joining)
        m_joining->abort();
}

void LocalSignalingService::setCameraPage(std::optional<quint16> port, QString certificateFolder)
{
    m_cameraPagePort = port;
    m_certificateFolder = std::move(certificateFolder);
}

void LocalSignalingService::setRememberedCameras(RememberedCameraStore *store)
{
    m_rememberedDoor = store ? std::make_unique<RememberedCameraDoor>(*store) : nullptr;
}

void LocalSignalingService::setListener(SignalingListener *listener)
{
    m_listener = listener;
}

QCoro::Task<SignalingEndpoint> LocalSignalingService::host(std::optional<QString> address, QString token)
{
    QPointer<LocalSignalingService> self(this);
    co_await close();
    if (!self)
        throw SocketError(QStringLiteral("The connection was closed."));
    m_token = token.toUtf8();

    const QString hostAddress = address ? *address : discoverNetworkDevices().constFirst()->address();

    auto *server = new SignalingRequestGate([this](const HttpRequestHead &head) { return shouldAdmit(head, false); },
        SignalingRequestGate::Serves::signallingOnly, std::nullopt, this);
    if (!server->listen(QHostAddress::AnyIPv4, m_port)) {
        const QString reason = server->errorString();
        delete server;
        qCWarning(lcSignaling).noquote() << "Kestrova signalling: could not listen on port" << m_port << "-" << reason;
        throw SocketError(reason);
    }
    connect(server, &SignalingRequestGate::upgraded, this, &LocalSignalingService::admit);
    // The app's own cameras come back here; they send no Origin, a browser
    // always does, and a browser's place is the page's side.
    server->setRequestHandler([this](const HttpRequestHead &head, const QByteArray &body, QTcpSocket *socket) {
        const QList<QByteArray> origins = head.headerValues("origin");
        if (!origins.isEmpty() || !head.path().startsWith("/signal/remembered/"))
            return std::optional(HttpResponse::empty("404 Not Found"));
        return std::optional(answerRememberedCamera(head, body, socket, QLatin1String(CameraKeyProof::appOrigin)));
    });
    m_server = server;
    qCInfo(lcSignaling).noquote() << "Kestrova signalling: listening on port" << server->serverPort();
    const SignalingEndpoint endpoint { hostAddress, server->serverPort(), startCameraPage(hostAddress) };
    co_return endpoint;
}

QCoro::Task<SignalingEndpoint> LocalSignalingService::hostOnLoopback(quint16 port, QString token)
{
    QPointer<LocalSignalingService> self(this);
    co_await close();
    if (!self)
        throw SocketError(QStringLiteral("The connection was closed."));
    m_token = token.toUtf8();

    // Plain HTTP is safe only because nothing but this machine (and the
    // phone at the tunnel's other end) can reach the loopback.
    auto *gate = new SignalingRequestGate([this](const HttpRequestHead &head) { return shouldAdmit(head, true); },
        SignalingRequestGate::Serves::cameraPage, std::nullopt, this);
    if (!gate->listen(QHostAddress::LocalHost, port)) {
        const QString reason = gate->errorString();
        delete gate;
        qCWarning(lcSignaling).noquote() << "Kestrova signalling: could not listen on the loopback port" << port << "-"
                                         << reason;
        throw SocketError(reason);
    }
    servePage(gate);
    const quint16 bound = gate->serverPort();
    // The phone's browser opens the page as localhost; a user who types the
    // address may name the loopback by number instead.
    m_pageOrigins = { QStringLiteral("http://localhost:%1").arg(bound).toUtf8(),
        QStringLiteral("http://127.0.0.1:%1").arg(bound).toUtf8() };
    qCInfo(lcSignaling).noquote() << "Kestrova camera page: served on the loopback, port" << bound;
    const SignalingEndpoint endpoint { QStringLiteral("127.0.0.1"), bound, CameraPageEndpoint { bound, QString() } };
    co_return endpoint;
}

QCoro::Task<void> LocalSignalingService::join(PairingInfo pairing)
{
    QPointer<LocalSignalingService> self(this);
    co_await close();
    if (!self)
        throw SocketError(QStringLiteral("The connection was closed."));

    QNetworkRequest request(pairing.websocketUri());
    // Only visible ASCII may become a header; the encoded query copy carries
    // any other token, which then simply fails to match.
    const QByteArray headerToken = pairing.token().toUtf8();
    if (std::all_of(headerToken.begin(), headerToken.end(), [](char c) { return c > ' ' && c < '\x7f'; }))
        request.setRawHeader("X-Kestrova-Token", headerToken);
    // Owned by this service: if the service goes away mid-join, so does the
    // socket, and the guards below notice.
    QPointer<QWebSocket> socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    limitIncomingMessages(socket);
    m_joining = socket;
    auto failed = std::make_shared<bool>(false);
    const auto failure = connect(socket, socketError, socket, [failed] { *failed = true; });
    // A precise timer: the default coarse one may give up 5 % early.
    auto *deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    deadline->setTimerType(Qt::PreciseTimer);
    bool timedOut = false;
    connect(deadline, &QTimer::timeout, socket, [&timedOut, socket] {
        timedOut = true;
        socket->abort();
    });
    deadline->start(joinTimeout);

    // The receiver may send its first message in the same write as the
    // handshake's answer; it then arrives before this coroutine resumes, so
    // frames are kept from the start and handed on once the socket is ours.
    auto earlyFrames = std::make_shared<QStringList>();
    const auto keepEarlyFrames = connect(socket, &QWebSocket::textMessageReceived, socket,
        [earlyFrames](const QString &text) { earlyFrames->append(text); });

    // The socket settles as connected or unconnected: connected, refused,
    // unreachable, timed out (aborted above) or cancelled by `close`.
    socket->open(request);
    const QList<QAbstractSocket::SocketState> settled { QAbstractSocket::ConnectedState,
        QAbstractSocket::UnconnectedState };
    co_await SocketStateAwaiter(socket, settled);
    if (!self || !socket)
        throw SocketError(QStringLiteral("The connection was closed."));
    delete deadline;
    const bool opened = socket->state() == QAbstractSocket::ConnectedState;
    // A close (or a newer join) while we waited cancelled this join.
    const bool cancelled = m_joining.data() != socket.data();
    if (!opened || cancelled) {
        // The socket's own text may quote what the other end answered:
        // shown masked, after the address the link named.
        const QString reason = cancelled ? QStringLiteral("The connection was closed.")
            : timedOut || !*failed ? QStringLiteral("The receiver at %1 did not respond.").arg(pairing.hostAndPort())
                                   : QStringLiteral("The receiver at %1 could not be reached: %2")
                                         .arg(pairing.hostAndPort(), printableText(socket->errorString()));
        if (m_joining.data() == socket.data())
            m_joining.clear();
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        socket->deleteLater();
        qCWarning(lcSignaling).noquote() << "Kestrova signalling: could not join the receiver:" << reason;
        throw SocketError(reason);
    }
    m_joining.clear();
    disconnect(failure);
    disconnect(keepEarlyFrames);
    attachSocket(socket.data());
    qCInfo(lcSignaling) << "Kestrova signalling: joined the receiver";
    for (const QString &text : std::as_const(*earlyFrames)) {
        // A frame may have ended the session it arrived in.
        if (m_socket.data() != socket.data())
            break;
        handleTextMessage(text);
    }
}

void LocalSignalingService::send(const SignalingMessage &message)
{
    const bool socketOpen = m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
    if (!socketOpen && !m_pageChannel)
        return;
    const std::string frame = SignalingMessageCodec::encode(message);
    if (frame.empty())
        return;
    if (socketOpen)
        m_socket->sendTextMessage(QString::fromStdString(frame));
    else
        m_pageChannel->send(QByteArray::fromStdString(frame));
}

QCoro::Task<void> LocalSignalingService::close()
{
    // Everything is detached before the first wait, so an operation that
    // starts meanwhile finds the service idle.
    m_subscription.reset();
    QWebSocket *socket = m_socket.data();
    m_socket.clear();
    if (PageRequestChannel *channel = m_pageChannel.data()) {
        m_pageChannel.clear();
        channel->close();
        channel->deleteLater();
    }
    if (m_joining) {
        QWebSocket *joining = m_joining.data();
        m_joining.clear();
        joining->abort();
    }
    // Later, not now: a close may run inside a gate's own signal (from the
    // peer-connected callback).
    for (SignalingRequestGate **gate : { &m_server, &m_pageServer }) {
        if (!*gate)
            continue;
        disconnect(*gate, nullptr, this, nullptr);
        (*gate)->close();
        (*gate)->deleteLater();
        *gate = nullptr;
    }
    m_pageOrigins.clear();
    m_token.reset();
    if (m_rememberedDoor)
        m_rememberedDoor->clearTicket();
    m_admittedCamera.reset();
    m_admittingCamera.reset();
    if (socket) {
        socket->setParent(nullptr);
        co_await SocketStateAwaiter::finishClosing(socket);
    }
}

QList<NetworkDevicePtr> LocalSignalingService::discoverNetworkDevices() const
{
    return NetworkDeviceDiscovery::discover();
}

bool LocalSignalingService::isAttached() const
{
    return m_socket || m_pageChannel;
}

bool LocalSignalingService::isHosting() const
{
    return m_server != nullptr;
}

bool LocalSignalingService::isTokenArmed() const
{
    return m_token.has_value();
}

// The page is a convenience beside the app's link: when its port is taken or
// its certificate cannot be kept, the receiver still hosts, without it.
std::optional<CameraPageEndpoint> LocalSignalingService::startCameraPage(const QString &hostAddress)
{
    if (!m_cameraPagePort)
        return std::nullopt;
    std::optional<CameraPageCertificate> certificate;
    try {
        certificate = CameraPageCertificate::loadOrCreate(m_certificateFolder);
    } catch (const KestrovaError &error) {
        qCWarning(lcSignaling).noquote() << "Kestrova camera page: not served -" << error.text();
        return std::nullopt;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate->certificate());
    tls.setPrivateKey(certificate->privateKey());
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    auto *pageServer = new SignalingRequestGate([this](const HttpRequestHead &head) { return shouldAdmit(head, true); },
        SignalingRequestGate::Serves::cameraPage, tls, this);
    if (!pageServer->listen(QHostAddress::AnyIPv4, *m_cameraPagePort)) {
        qCWarning(lcSignaling).noquote() << "Kestrova camera page: could not listen on port" << *m_cameraPagePort << "-"
                                         << pageServer->errorString();
        delete pageServer;
        return std::nullopt;
    }
    servePage(pageServer);
    const quint16 port = pageServer->serverPort();
    m_pageOrigins = { QStringLiteral("https://%1:%2").arg(hostAddress).arg(port).toUtf8() };
    qCInfo(lcSignaling).noquote() << "Kestrova camera page: served on port" << port;
    m_receiverFingerprint = certificate->sha256Fingerprint();
    return CameraPageEndpoint { port, m_receiverFingerprint };
}

void LocalSignalingService::servePage(SignalingRequestGate *gate)
{
    gate->setRequestHandler([this](const HttpRequestHead &head, const QByteArray &body, QTcpSocket *socket) {
        return handlePageRequest(head, body, socket);
    });
    connect(gate, &SignalingRequestGate::upgraded, this, &LocalSignalingService::admit);
    m_pageServer = gate;
}

bool LocalSignalingService::comesFromPage(const HttpRequestHead &head) const
{
    const QList<QByteArray> origins = head.headerValues("origin");
    return origins.size() == 1 && !origins.first().isEmpty() && m_pageOrigins.contains(origins.first());
}

namespace {

// The header wins over the query; a repeated header is ambiguous and
// presents nothing.
std::optional<QByteArray> presentedToken(const HttpRequestHead &head)
{
    const QList<QByteArray> headerTokens = head.headerValues("x-kestrova-token");
    const QList<QByteArray> queryTokens = head.queryValues("token");
    return !headerTokens.isEmpty() ? (headerTokens.size() == 1 ? std::optional(headerTokens.first()) : std::nullopt)
                                   : (queryTokens.isEmpty() ? std::nullopt : std::optional(queryTokens.first()));
}

} // namespace

bool LocalSignalingService::presentsArmedToken(const HttpRequestHead &head) const
{
    const std::optional<QByteArray> presented = presentedToken(head);
    return presented && ((m_token && constantTimeEquals(*m_token, *presented)) || presentedTicketHolder(head));
}

std::optional<QString> LocalSignalingService::presentedTicketHolder(const HttpRequestHead &head) const
{
    const std::optional<QByteArray> presented = presentedToken(head);
    return presented && m_rememberedDoor ? m_rememberedDoor->ticketHolder(*presented) : std::nullopt;
}

QByteArray LocalSignalingService::answerRememberedCamera(
    const HttpRequestHead &head, const QByteArray &body, QTcpSocket *socket, const QString &origin)
{
    if (!m_rememberedDoor)
        return HttpResponse::empty("404 Not Found");
    using Availability = RememberedCameraDoor::Availability;
    const Availability availability = isAttached() ? Availability::busy
        : (m_token && !m_receiverFingerprint.isEmpty()) ? Availability::waiting
                                                        : Availability::notWaiting;
    return m_rememberedDoor->answer(
        head, body, socket->peerAddress().toString(), origin, m_receiverFingerprint, availability);
}

bool LocalSignalingService::shouldAdmit(const HttpRequestHead &head, bool pageSide) const
{
    const QList<QByteArray> origins = head.headerValues("origin");
    // The app's cameras send no Origin; a browser always does, so on the
    // page's side it must be our own page, and nothing else's.
    const bool originAllowed = pageSide
        ? comesFromPage(head)
        : std::all_of(origins.begin(), origins.end(), [](const QByteArray &o) { return o.isEmpty(); });

    const bool tokenMatches = presentsArmedToken(head);
    const bool admitted
        = head.path() == "/ws" && tokenMatches && !isAttached() && originAllowed && head.isWebSocketUpgrade();
    if (admitted)
        m_admittingCamera = presentedTicketHolder(head);
    if (!admitted) {
        // Paths are logged without their query, which may hold a token.
        qCDebug(lcSignaling).noquote() << "Kestrova signalling: refused" << head.method() << head.path()
                                       << (tokenMatches ? "(token accepted)" : "(no matching token)");
    }
    return admitted;
}

void LocalSignalingService::admit(QWebSocket *socket)
{
    // The gate only lets one request through while the token is armed, but a
    // close or new host may have happened during the handshake.
    if (isAttached() || (!m_token && !m_admittingCamera) || (!m_server && !m_pageServer)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->setParent(this);
    limitIncomingMessages(socket);
    attachSocket(socket);
    qCInfo(lcSignaling) << "Kestrova signalling: camera admitted";
    if (m_listener)
        m_listener->onSignalingPeerConnected();
}

void LocalSignalingService::attachSocket(QWebSocket *socket)
{
    spendTokens();
    m_socket = socket;
    m_subscription = std::make_unique<Subscription>();
    m_subscription->connections = {
        connect(socket, &QWebSocket::textMessageReceived, this, &LocalSignalingService::handleTextMessage),
        connect(socket, &QWebSocket::disconnected, this, &LocalSignalingService::handleDisconnect),
        connect(socket, socketError, this, &LocalSignalingService::handleDisconnect),
    };
    // Binary frames are not part of the protocol: no handler, so they are
    // ignored.
}

void LocalSignalingService::spendTokens()
{
    m_budget.reset();
    m_dropped = 0;
    m_token.reset();
    if (m_rememberedDoor)
        m_rememberedDoor->clearTicket();
    m_admittedCamera = std::exchange(m_admittingCamera, std::nullopt);
}

void LocalSignalingService::handleDisconnect()
{
    m_subscription.reset();
    m_token.reset();
    m_admittedCamera.reset();
    if (QWebSocket *socket = m_socket.data()) {
        m_socket.clear();
        socket->abort();
        socket->deleteLater();
    }
    if (PageRequestChannel *channel = m_pageChannel.data()) {
        m_pageChannel.clear();
        channel->close();
        channel->deleteLater();
    }
    qCInfo(lcSignaling) << "Kestrova signalling: peer socket ended";
    if (m_listener)
        m_listener->onSignalingPeerDisconnected();
}

void LocalSignalingService::handleTextMessage(const QString &text)
{
    // Counted before it is parsed: parsing is what a flood costs us.
    if (!m_budget.take()) {
        ++m_dropped;
        if (m_budget.overrun() >= maxOverrun) {
            qCWarning(lcSignaling) << "Kestrova signalling: the peer kept flooding;" << m_dropped
                                   << "messages dropped, and it is let go";
            handleDisconnect();
        }
        return;
    }
    std::optional<SignalingMessage> message;
    try {
        message = SignalingMessageCodec::decode(text.toStdString());
    } catch (const FormatError &error) {
        qCWarning(lcSignaling).noquote() << "Kestrova signalling: dropped a malformed message:" << error.source();
        return;
    }
    if (message && m_listener)
        m_listener->onSignalingMessage(*message);
}

std::optional<QByteArray> LocalSignalingService::handlePageRequest(
    const HttpRequestHead &head, const QByteArray &body, QTcpSocket *socket)
{
    static const QByteArray refused = HttpResponse::empty("401 Unauthorized");
    if (head.method() != "POST")
        return HttpResponse::make("405 Method Not Allowed", {}, {}, "Allow: POST\r\n");
    // Every request must come from our own page, as its socket must: a page
    // elsewhere that learnt a session could otherwise speak for the camera.
    if (!comesFromPage(head)) {
        qCDebug(lcSignaling).noquote() << "Kestrova signalling: refused" << head.path() << "(foreign origin)";
        return refused;
    }
    const QByteArray path = head.path();
    if (path == "/signal/join")
        return joinOverRequests(head);
    if (path.startsWith("/signal/remembered/"))
        return answerRememberedCamera(head, body, socket, QString::fromUtf8(head.headerValues("origin").constFirst()));
    if (path != "/signal/send" && path != "/signal/poll" && path != "/signal/leave")
        return HttpResponse::empty("404 Not Found");

    const QList<QByteArray> sessions = head.headerValues("x-kestrova-session");
    QPointer<PageRequestChannel> channel = m_pageChannel;
    if (!channel || sessions.size() != 1 || !channel->presents(sessions.first())) {
        qCDebug(lcSignaling).noquote() << "Kestrova signalling: refused" << path << "(no matching session)";
        return refused;
    }
    if (path == "/signal/poll") {
        channel->hold(socket);
        return std::nullopt;
    }
    if (path == "/signal/leave") {
        // Reported after this answer is on its way: the owner may host anew,
        // which replaces the gate this request is still inside.
        QTimer::singleShot(0, this, [this, channel] {
            if (channel && m_pageChannel == channel)
                handleDisconnect();
        });
        return HttpResponse::empty("200 OK");
    }
    // One message per line, in the order the page sent them; a line is
    // handled like a WebSocket frame.
    for (const QByteArray &line : body.split('\n')) {
        if (m_pageChannel != channel)
            break;
        if (!line.trimmed().isEmpty())
            handleTextMessage(QString::fromUtf8(line));
    }
    return HttpResponse::empty("200 OK");
}

std::optional<QByteArray> LocalSignalingService::joinOverRequests(const HttpRequestHead &head)
{
    // The gate's rule for the socket, but for a request that is no upgrade.
    const bool tokenMatches = presentsArmedToken(head);
    if (!tokenMatches || isAttached() || !m_pageServer) {
        qCDebug(lcSignaling).noquote() << "Kestrova signalling: refused a join over requests"
                                       << (tokenMatches ? "(token accepted)" : "(no matching token)");
        return HttpResponse::empty("401 Unauthorized");
    }
    // The session is the page's proof from now on; the token is spent.
    m_admittingCamera = presentedTicketHolder(head);
    quint32 secret[4];
    QRandomGenerator::system()->generate(std::begin(secret), std::end(secret));
    const QByteArray session = QByteArray(reinterpret_cast<const char *>(secret), sizeof secret).toHex();
    auto *channel = new PageRequestChannel(session, this);
    connect(channel, &PageRequestChannel::ended, this, [this, channel] {
        if (m_pageChannel.data() == channel)
            handleDisconnect();
    });
    spendTokens();
    m_pageChannel = channel;
    qCInfo(lcSignaling) << "Kestrova signalling: camera admitted over requests (its secure socket was refused)";
    // After the answer that carries the session, as a socket's handshake
    // completes before its first message.
    QTimer::singleShot(0, this, [this, guard = QPointer(channel)] {
        if (guard && m_pageChannel == guard && m_listener)
            m_listener->onSignalingPeerConnected();
    });
    return HttpResponse::make("200 OK", "application/json", "{\"session\":\"" + session + "\"}",
        "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n");
}
