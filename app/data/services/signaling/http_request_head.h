// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>
#include <utility>

// The head of one HTTP/1.x request (request line and header fields), parsed
// strictly and within fixed bounds, because it comes from anyone on the local
// network before they have proved anything.
class HttpRequestHead {
public:
    // Longest head we read, terminating blank line included.
    static constexpr qsizetype maxSize = 8 * 1024;
    static constexpr int maxHeaderCount = 64;

    // Length of the head at the start of `data` (through the blank line that
    // ends it), or -1 while the blank line has not arrived.
    static qsizetype findEnd(QByteArrayView data);

    // Parses a complete head as found by `findEnd`. Returns nothing for a
    // malformed head, one over `maxSize` or with more than `maxHeaderCount`
    // fields.
    static std::optional<HttpRequestHead> parse(QByteArrayView head);

    const QByteArray &method() const { return m_method; }
    // The request target as sent, e.g. "/ws?token=abc".
    const QByteArray &target() const { return m_target; }
    // "HTTP/1.1" or "HTTP/1.0".
    const QByteArray &version() const { return m_version; }

    // The target up to "?", undecoded.
    QByteArray path() const;
    // Every value of the query parameter `name`, percent- and "+"-decoded, in
    // order.
    QList<QByteArray> queryValues(QByteArrayView name) const;
    // Every value of the header field `name` (matched without regard to case),
    // with surrounding blanks removed, in order.
    QList<QByteArray> headerValues(QByteArrayView name) const;
    // Whether the comma-separated field `name` lists `token` (case-insensitive),
    // as Connection and Upgrade do.
    bool headerHasToken(QByteArrayView name, QByteArrayView token) const;

    // A well-formed WebSocket (version 13) opening handshake.
    bool isWebSocketUpgrade() const;

private:
    HttpRequestHead() = default;

    QByteArray m_method;
    QByteArray m_target;
    QByteArray m_version;
    // Names in lower case.
    QList<std::pair<QByteArray, QByteArray>> m_headers;
};
