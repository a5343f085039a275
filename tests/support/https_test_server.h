// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslServer>
#include <QUrl>

// A small HTTPS server on loopback with a certificate made for this run: it
// serves fixed answers by path, one request per connection. Only a client
// given `clientConfiguration()` trusts it.
class HttpsTestServer : public QObject {
    Q_OBJECT

public:
    struct Answer {
        int status = 200;
        QByteArray body;
        // Extra header lines, "Name: value".
        QList<QByteArray> headers;
        // Sends only this many bytes of the body, then closes (a cut download).
        qsizetype cutAfter = -1;
    };

    HttpsTestServer();
    ~HttpsTestServer() override;

    QUrl url(const QString &path) const;
    QSslConfiguration clientConfiguration() const;
    void serve(const QString &path, Answer answer) { m_answers.insert(path, std::move(answer)); }
    // Paths in the order they were asked for.
    const QList<QString> &requests() const { return m_requests; }

private:
    void onConnection();

    QSslServer m_server;
    QSslCertificate m_certificate;
    QHash<QString, Answer> m_answers;
    QList<QString> m_requests;
};
