// SPDX-License-Identifier: MIT
#include "support/https_test_server.h"

#include <QSslKey>
#include <QSslSocket>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace {

// Serves canned HTTPS answers on loopback for tests, with a key and certificate generated in
// memory at construction. The constructor installs both in the TLS server and starts listening,
// and clients accept it by using a configuration whose sole authority is that same certificate.
// For a connection, bytes are buffered until the request headers are complete, then the path is
// recorded, looked up in the answer table and answered before the socket closes. Answers must
// therefore be registered before the client asks for them.
QByteArray bioText(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // Copies the bytes, since data points into memory that goes away when the caller frees the
    // BIO.
    return QByteArray(data, size);
}

// A P-256 key and a self-signed certificate for 127.0.0.1, valid for a day.
std::pair<QByteArray, QByteArray> makeCertificate()
{
    EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509 *certificate = X509_new();
    // X.509 versions count from zero, so 2 means v3, the version that allows the extensions added
    // below.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Starts a minute in the past, so the certificate is already valid when a client connects at
    // once.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME *name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    // Issuer equal to subject makes it self-signed. The name belongs to the certificate and is not
    // freed separately.
    X509_set_issuer_name(certificate, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    const auto addExtension = [&](const char *extension, const char *value) {
        X509_EXTENSION *made = X509V3_EXT_conf(nullptr, &context, extension, value);
        X509_add_ext(certificate, made, -1);
        // X509_add_ext stores its own copy, so this one has to be freed here.
        X509_EXTENSION_free(made);
    };
    // Matches the host in url(), which clients compare with the certificate. CA:TRUE below lets
    // the same certificate act as the authority in clientConfiguration().
    addExtension("subjectAltName", "IP:127.0.0.1");
    addExtension("basicConstraints", "critical,CA:TRUE");
    // Signing comes last because the signature covers every field and extension set above.
    if (!X509_sign(certificate, key, EVP_sha256()))
        throw std::runtime_error("could not sign the test certificate");
    BIO *keyText = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(keyText, key, nullptr, nullptr, 0, nullptr, nullptr);
    BIO *certificateText = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(certificateText, certificate);
    std::pair<QByteArray, QByteArray> result { bioText(keyText), bioText(certificateText) };
    BIO_free(keyText);
    BIO_free(certificateText);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return result;
}

} // namespace

HttpsTestServer::HttpsTestServer()
{
    const auto [key, certificate] = makeCertificate();
    m_certificate = QSslCertificate(certificate);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(m_certificate);
    configuration.setPrivateKey(QSslKey(key, QSsl::Ec));
    m_server.setSslConfiguration(configuration);
    connect(&m_server, &QSslServer::pendingConnectionAvailable, this, &HttpsTestServer::onConnection);
    // No port is given, so the system picks a free one, and url() reads it back.
    if (!m_server.listen(QHostAddress::LocalHost))
        throw std::runtime_error("the test HTTPS server could not listen");
}

HttpsTestServer::~HttpsTestServer() = default;

// The path needs its leading slash and must equal the string given to serve(), since the lookup is
// exact and includes any query.
QUrl HttpsTestServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

QSslConfiguration HttpsTestServer::clientConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Replaces the system's authorities instead of adding to them.
    configuration.setCaCertificates({ m_certificate });
    return configuration;
}

void HttpsTestServer::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // One buffer per connection, because a request can arrive in several reads. It is freed
        // when its socket is destroyed.
        auto *buffer = new QByteArray;
        connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QIODevice::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // Waits for the blank line that ends the headers; a request body is not waited for.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // "GET /a HTTP/1.1" splits into three parts and yields "/a". A line without a space
            // gives an empty path.
            const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
            const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
            m_requests.append(path);
            buffer->clear();
            const Answer answer = m_answers.value(path, Answer { 404, "not here", {}, -1 });
            // Content-Length states the full body even for a cut answer: with 10 bytes and
            // cutAfter 4, the client is promised 10 and gets 4.
            QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nContent-Length: "
                + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n";
            for (const QByteArray &header : answer.headers)
                head += header + "\r\n";
            socket->write(head + "\r\n");
            socket->write(answer.cutAfter < 0 ? answer.body : answer.body.left(answer.cutAfter));
            // Closes after the pending bytes are written, so the answer is not lost.
            socket->disconnectFromHost();
        });
    }
}
