// SPDX-License-Identifier: MIT
#include "data/services/signaling/remembered_receiver_client.h"

#include "data/services/remembered/camera_key_pair.h"
#include "data/services/remembered/camera_key_proof.h"
#include "domain/errors/socket_error.h"
#include "domain/errors/state_error.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>

namespace {

constexpr auto base64url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

struct ReplyDelete {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

struct Answer {
    int status = 0;
    QJsonObject body;
};

QCoro::Task<Answer> post(QNetworkAccessManager &network, QUrl url, QJsonObject body)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(8000);
    const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    std::unique_ptr<QNetworkReply, ReplyDelete> reply(network.post(request, payload));
    QNetworkReply *raw = reply.get();
    co_await qCoro(raw).waitForFinished();
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0)
        throw SocketError(QStringLiteral("The receiver cannot be reached: %1").arg(raw->errorString()));
    co_return Answer { status, QJsonDocument::fromJson(raw->read(64 * 1024)).object() };
}

[[noreturn]] void refuse(const Answer &answer, const RememberedReceiver &receiver)
{
    const QString name = receiver.name.isEmpty() ? receiver.host : receiver.name;
    switch (answer.status) {
    case 404:
        throw StateError(QStringLiteral("%1 no longer remembers this camera; pair with its code again.").arg(name));
    case 409:
        throw SocketError(QStringLiteral("Another camera is live on %1.").arg(name));
    case 429:
        throw SocketError(QStringLiteral("Too many tries in a row; try again in a moment."));
    case 503:
        throw SocketError(QStringLiteral("%1 is not waiting for a camera.").arg(name));
    default:
        throw SocketError(QStringLiteral("%1 did not accept this camera (HTTP %2).").arg(name).arg(answer.status));
    }
}

} // namespace

QCoro::Task<QString> RememberedReceiverClient::requestToken(RememberedReceiver receiver)
{
    const CameraKeyPair key = CameraKeyPair::fromPem(receiver.keyPem);
    QNetworkAccessManager network;
    // The receiver is on this network: no proxy is asked to reach it.
    network.setProxy(QNetworkProxy::NoProxy);
    QUrl base;
    base.setScheme(QStringLiteral("http"));
    base.setHost(receiver.host);
    base.setPort(receiver.port);
    QUrl challengeUrl = base;
    challengeUrl.setPath(QStringLiteral("/signal/remembered/challenge"));
    const QJsonObject asking { { QStringLiteral("camera"), receiver.cameraId } };
    const Answer challenge = co_await post(network, challengeUrl, asking);
    if (challenge.status != 200)
        refuse(challenge, receiver);
    // Only the receiver this camera paired with gets a proof.
    if (challenge.body.value(QStringLiteral("receiver")).toString() != receiver.fingerprint)
        throw StateError(QStringLiteral("The receiver at %1 is not the one this camera paired with.").arg(receiver.host));
    const QByteArray nonce = challenge.body.value(QStringLiteral("nonce")).toString().toLatin1();
    const QByteArray signature
        = key.sign(CameraKeyProof::signedBytes(nonce, receiver.fingerprint, QLatin1String(CameraKeyProof::appOrigin)));
    QUrl admitUrl = base;
    admitUrl.setPath(QStringLiteral("/signal/remembered/admit"));
    const QJsonObject proving { { QStringLiteral("camera"), receiver.cameraId },
        { QStringLiteral("nonce"), QString::fromLatin1(nonce) },
        { QStringLiteral("signature"), QString::fromLatin1(signature.toBase64(base64url)) } };
    const Answer admitted = co_await post(network, admitUrl, proving);
    if (admitted.status != 200)
        refuse(admitted, receiver);
    const QString token = admitted.body.value(QStringLiteral("token")).toString();
    if (token.isEmpty())
        throw SocketError(QStringLiteral("The receiver gave no token."));
    co_return token;
}
