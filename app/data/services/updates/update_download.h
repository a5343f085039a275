// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QSslConfiguration;

// One HTTPS download of a bounded size into memory. Plain HTTP is refused,
// at the start and on any redirect.
namespace UpdateDownload {
using Progress = std::function<void(qint64 received, qint64 total)>;

// Throws UpdateError: `refused` for an address or redirect that is not
// HTTPS and for more than `maxBytes`; `unreachable` for the network, TLS or
// an HTTP status other than 200. `ssl`, when given, replaces the system's
// trust for this download.
QCoro::Task<QByteArray> fetch(QNetworkAccessManager &network, QUrl url, qint64 maxBytes, Progress progress = {},
    const QSslConfiguration *ssl = nullptr);
} // namespace UpdateDownload
