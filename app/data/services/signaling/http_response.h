// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>

class QTcpSocket;

// The answers the signalling ports give over plain HTTP: always complete
// (Content-Length), never kept alive, and never allowed to hold a connection
// past a short linger however slowly the client reads.
class HttpResponse {
public:
    // A whole response; `extraHeaders` are complete "Name: value\r\n" lines.
    static QByteArray make(QByteArrayView status, QByteArrayView contentType, const QByteArray &body,
        QByteArrayView extraHeaders = {}, bool withBody = true);
    // A response with no body, such as the gate's refusals.
    static QByteArray empty(QByteArrayView status);

    // Writes `response`, then ends the connection once the client has taken
    // it, or cuts it after the linger time. The socket deletes itself.
    static void sendAndClose(QTcpSocket *socket, const QByteArray &response);
};
