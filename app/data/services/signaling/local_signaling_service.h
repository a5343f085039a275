// SPDX-License-Identifier: MIT
#pragma once

#include "core/utils/message_budget.h"
#include "data/services/signaling/signaling_service.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

class HttpRequestHead;
class PageRequestChannel;
class RememberedCameraDoor;
class RememberedCameraStore;
class QTcpSocket;
class QWebSocket;
class SignalingListener;
class SignalingRequestGate;

// The signalling of a Wi-Fi session over one WebSocket on the local network;
// SignalingMessageCodec knows its frames.
class LocalSignalingService : public QObject, public SignalingService {
    Q_OBJECT

public:
    // The port every receiver listens on.
    static constexpr quint16 defaultPort = 8090;
    // The camera page's port, unless the settings name another.
    static constexpr quint16 defaultCameraPagePort = 8091;
    // A session's whole exchange is a few dozen messages, its candidates
    // come in a burst; a peer far past that is broken or hostile.
    static constexpr int maxMessagesPerSecond = 50;
    static constexpr int maxMessageBurst = 200;
    static constexpr std::chrono::seconds maxOverrun { 5 };

    // `port` is fixed by the protocol; tests pass 0 to get a free port, which
    // the pairing record returned by `host` then carries.
    explicit LocalSignalingService(quint16 port = defaultPort, QObject *parent = nullptr);
    ~LocalSignalingService() override;

    void setListener(SignalingListener *listener) override;
    QCoro::Task<SignalingEndpoint> host(std::optional<QString> address, QString token) override;
    QCoro::Task<SignalingEndpoint> hostOnLoopback(quint16 port, QString token) override;
    QCoro::Task<void> join(PairingInfo pairing) override;
    void send(const SignalingMessage &message) override;
    QCoro::Task<void> close() override;
    QList<NetworkDevicePtr> discoverNetworkDevices() const override;
    std::optional<QString> admittedCamera() const override { return m_admittedCamera; }

    // On the page's side and on the app's port alike.
    void setRememberedCameras(RememberedCameraStore *store) override;

    // While hosting, also serve the camera page over HTTPS on `port` (0 for
    // a free one), with the certificate kept in `certificateFolder`; none
    // serves no page. Takes effect with the next `host`.
    void setCameraPage(std::optional<quint16> port, QString certificateFolder);

    // Whether a peer socket is attached (for views and tests).
    bool isAttached() const;
    // Whether the server is listening.
    bool isHosting() const;
    // Whether a token is armed, i.e. a camera could still be admitted.
    bool isTokenArmed() const;

private:
    struct Subscription;

    void admit(QWebSocket *socket);
    void attachSocket(QWebSocket *socket);
    // A camera is in: neither the code nor a ticket admits another.
    void spendTokens();
    void handleDisconnect();
    void handleTextMessage(const QString &text);
    bool presentsArmedToken(const HttpRequestHead &head) const;
    // The remembered camera whose ticket `head` presents, if any.
    std::optional<QString> presentedTicketHolder(const HttpRequestHead &head) const;
    QByteArray answerRememberedCamera(
        const HttpRequestHead &head, const QByteArray &body, QTcpSocket *socket, const QString &origin);
    bool shouldAdmit(const HttpRequestHead &head, bool pageSide) const;
    bool comesFromPage(const HttpRequestHead &head) const;
    void servePage(SignalingRequestGate *gate);
    // The page's signalling over plain requests, for browsers that refuse
    // its secure socket: the whole response, or nothing for a poll that is
    // held open.
    std::optional<QByteArray> handlePageRequest(
        const HttpRequestHead &head, const QByteArray &body, QTcpSocket *socket);
    std::optional<QByteArray> joinOverRequests(const HttpRequestHead &head);
    std::optional<CameraPageEndpoint> startCameraPage(const QString &hostAddress);

    quint16 m_port;
    SignalingRequestGate *m_server = nullptr;
    // The camera page's side: TLS, the page, and the page's own socket.
    SignalingRequestGate *m_pageServer = nullptr;
    std::optional<quint16> m_cameraPagePort;
    QString m_certificateFolder;
    // The only Origins a page's socket may come from: the page as the
    // pairing address names it (and, on the loopback, by its address too).
    QList<QByteArray> m_pageOrigins;
    QPointer<QWebSocket> m_socket;
    // The attached page, when it signals over requests instead of m_socket.
    QPointer<PageRequestChannel> m_pageChannel;
    // The client socket of a join still connecting.
    QPointer<QWebSocket> m_joining;
    std::unique_ptr<Subscription> m_subscription;
    SignalingListener *m_listener = nullptr;
    std::optional<QByteArray> m_token;
    // What the attached peer may make us read, and how long it may flood.
    MessageBudget m_budget { maxMessagesPerSecond, maxMessageBurst };
    quint64 m_dropped = 0;
    std::unique_ptr<RememberedCameraDoor> m_rememberedDoor;
    // The receiver's identity a remembered camera's proof is bound to.
    QString m_receiverFingerprint;
    // The remembered camera admitted, or being admitted, with its ticket.
    std::optional<QString> m_admittedCamera;
    mutable std::optional<QString> m_admittingCamera;
};
