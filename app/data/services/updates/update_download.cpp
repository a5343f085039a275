// SPDX-License-Identifier: MIT
#include "data/services/updates/update_download.h"

#include "domain/errors/update_error.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <memory>

namespace {

// Fetches one HTTPS address into memory under a size limit. A progress handler aborts the reply
// once the limit is passed, and after the wait the result is checked for size, secure address,
// network error and status, in that order. Broken rules throw UpdateError as refused, network and
// status failures as unreachable.
const QString insecure = QStringLiteral("The update server sent Kestrova to an address that is not secure (not "
                                        "HTTPS), so nothing was downloaded.");

// The coroutine may resume from within one of the reply's own signals, so deletion waits for the
// event loop.
struct ReplyDelete {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

} // namespace

QCoro::Task<QByteArray> UpdateDownload::fetch(
    QNetworkAccessManager &network, QUrl url, qint64 maxBytes, Progress progress, const QSslConfiguration *ssl)
{
    if (url.scheme() != QLatin1String("https"))
        throw UpdateError(UpdateError::Kind::refused, insecure);
    QNetworkRequest request(url);
    if (ssl)
        request.setSslConfiguration(*ssl);
    // An HTTPS address may move to another HTTPS address, never down to HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    // A stalled server ends the check instead of holding it in a busy phase.
    request.setTransferTimeout(30000);
    std::unique_ptr<QNetworkReply, ReplyDelete> reply(network.get(request));
    bool tooLarge = false;
    QNetworkReply *raw = reply.get();
    // An announced total above the limit stops the download early; an unknown total is -1 and
    // leaves the test to the received bytes. The flag is set before abort(), which can itself
    // finish the reply. It is captured by reference and lives in the coroutine frame.
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, maxBytes, progress, &tooLarge](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes) {
            tooLarge = true;
            raw->abort();
            return;
        }
        if (progress)
            progress(received, total);
    });
    co_await qCoro(raw).waitForFinished();
    // Must come before the error checks: abort() leaves a cancellation error, which would be
    // reported as an unreachable server.
    if (tooLarge)
        throw UpdateError(UpdateError::Kind::refused,
            QStringLiteral("The update server sent more than was expected, so the download was stopped."));
    // After redirects, url() is the address finally reached.
    if (raw->error() == QNetworkReply::InsecureRedirectError
        || (raw->url().scheme() != QLatin1String("https")))
        throw UpdateError(UpdateError::Kind::refused, insecure);
    if (raw->error() != QNetworkReply::NoError)
        throw UpdateError(UpdateError::Kind::unreachable, raw->errorString());
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200)
        throw UpdateError(UpdateError::Kind::unreachable, QStringLiteral("HTTP status %1").arg(status));
    QByteArray body = raw->readAll();
    // Measured again on the body itself, since the handler knows only what the progress signals
    // told it.
    if (body.size() > maxBytes)
        throw UpdateError(UpdateError::Kind::refused,
            QStringLiteral("The update server sent more than was expected, so the download was stopped."));
    co_return body;
}
