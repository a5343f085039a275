// SPDX-License-Identifier: MIT
#include "data/services/signaling/remembered_camera_door.h"

#include "core/utils/constant_time.h"
#include "data/services/signaling/http_request_head.h"
#include "data/services/signaling/http_response.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

namespace {

constexpr auto base64url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
constexpr auto noStore = "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n";

QByteArray json(QByteArrayView status, const QJsonObject &body, const QByteArray &extraHeaders = {})
{
    return HttpResponse::make(status, "application/json", QJsonDocument(body).toJson(QJsonDocument::Compact),
        QByteArray(noStore) + extraHeaders);
}

QByteArray error(QByteArrayView status, const char *text, const QByteArray &extraHeaders = {})
{
    return json(status, QJsonObject { { QStringLiteral("error"), QLatin1String(text) } }, extraHeaders);
}

QByteArray tooMany(std::chrono::seconds retryAfter)
{
    return error("429 Too Many Requests", "too many attempts",
        "Retry-After: " + QByteArray::number(qint64(retryAfter.count())) + "\r\n");
}

// Strings only, of bounded size: anything else is no request of ours.
std::optional<QString> member(const QJsonObject &object, const char *name, qsizetype maxSize)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isString() || value.toString().isEmpty() || value.toString().size() > maxSize)
        return std::nullopt;
    return value.toString();
}

} // namespace

RememberedCameraDoor::RememberedCameraDoor(RememberedCameraStore &store, RememberedCameraGate::Now now)
    : m_gate(store, now)
    , m_now(std::move(now))
{
}

QByteArray RememberedCameraDoor::answer(const HttpRequestHead &head, const QByteArray &body, const QString &address,
    const QString &origin, const QString &receiverFingerprint, Availability availability)
{
    if (head.method() != "POST")
        return HttpResponse::make("405 Method Not Allowed", {}, {}, "Allow: POST\r\n");
    const QByteArray path = head.path();
    const bool challenge = path == "/signal/remembered/challenge";
    if (!challenge && path != "/signal/remembered/admit")
        return HttpResponse::empty("404 Not Found");
    const QJsonObject request = QJsonDocument::fromJson(body).object();
    const std::optional<QString> camera = member(request, "camera", 64);
    if (!camera)
        return error("400 Bad Request", "malformed");
    if (availability == Availability::notWaiting)
        return error("503 Service Unavailable", "not waiting", "Retry-After: 1\r\n");
    if (availability == Availability::busy)
        return error("409 Conflict", "busy", "Retry-After: 2\r\n");

    if (challenge) {
        const RememberedCameraGate::Answer answer = m_gate.challenge(*camera, address);
        switch (answer.outcome) {
        case RememberedCameraGate::Outcome::granted:
            return json("200 OK",
                QJsonObject { { QStringLiteral("nonce"), QString::fromLatin1(answer.nonce) },
                    { QStringLiteral("receiver"), receiverFingerprint } });
        case RememberedCameraGate::Outcome::forgotten:
            return error("404 Not Found", "forgotten");
        case RememberedCameraGate::Outcome::tooManyAttempts:
            return tooMany(answer.retryAfter);
        case RememberedCameraGate::Outcome::refused:
            break;
        }
        return error("401 Unauthorized", "refused");
    }

    const std::optional<QString> nonce = member(request, "nonce", 64);
    const std::optional<QString> signature = member(request, "signature", 128);
    if (!nonce || !signature)
        return error("400 Bad Request", "malformed");
    const RememberedCameraGate::Answer answer = m_gate.admit(*camera, nonce->toLatin1(),
        QByteArray::fromBase64(signature->toLatin1(), base64url), origin, receiverFingerprint, address);
    switch (answer.outcome) {
    case RememberedCameraGate::Outcome::granted:
        break;
    case RememberedCameraGate::Outcome::forgotten:
        return error("404 Not Found", "forgotten");
    case RememberedCameraGate::Outcome::tooManyAttempts:
        return tooMany(answer.retryAfter);
    case RememberedCameraGate::Outcome::refused:
        return error("401 Unauthorized", "refused");
    }
    quint32 bits[6];
    QRandomGenerator::system()->generate(std::begin(bits), std::end(bits));
    const QByteArray token = QByteArray(reinterpret_cast<const char *>(bits), sizeof bits).toBase64(base64url);
    m_ticket = Ticket { token, answer.cameraId, m_now() + ticketLifetime };
    return json("200 OK", QJsonObject { { QStringLiteral("token"), QString::fromLatin1(token) } });
}

std::optional<QString> RememberedCameraDoor::ticketHolder(const QByteArray &token) const
{
    if (!m_ticket || m_now() >= m_ticket->expires || !constantTimeEquals(m_ticket->token, token))
        return std::nullopt;
    return m_ticket->cameraId;
}

void RememberedCameraDoor::clearTicket()
{
    m_ticket.reset();
}
