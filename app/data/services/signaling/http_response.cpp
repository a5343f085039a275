// SPDX-License-Identifier: MIT
#include "data/services/signaling/http_response.h"

#include <QTcpSocket>
#include <QTimer>

#include <chrono>

namespace {

// After a response, a client gets this long to take it before the connection
// is cut.
constexpr std::chrono::milliseconds lingerTimeout { 2000 };

} // namespace

QByteArray HttpResponse::make(QByteArrayView status, QByteArrayView contentType, const QByteArray &body,
    QByteArrayView extraHeaders, bool withBody)
{
    QByteArray out = "HTTP/1.1 " + status.toByteArray() + "\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType.toByteArray() + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += extraHeaders.toByteArray();
    out += "Connection: close\r\n\r\n";
    if (withBody)
        out += body;
    return out;
}

QByteArray HttpResponse::empty(QByteArrayView status)
{
    return make(status, {}, {});
}

void HttpResponse::sendAndClose(QTcpSocket *socket, const QByteArray &response)
{
    socket->write(response);
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(lingerTimeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->disconnectFromHost();
}
