// SPDX-License-Identifier: MIT
#include "data/services/signaling/http_request_head.h"

#include <QByteArrayList>

namespace {

// RFC 9110 "tchar": what a method or a field name may contain.
bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
        return true;
    default:
        return false;
    }
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

// Field values and targets: visible ASCII, blanks and obs-text, never a
// control character (a stray CR or NUL is how smuggling starts).
bool isFieldText(QByteArrayView text)
{
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t')
            return false;
        if (u == 0x7f)
            return false;
    }
    return true;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Query components as browsers and link builders write them: "+" is a space,
// %XX a byte; a "%" not followed by two hex digits stays as it is.
QByteArray decodeQueryComponent(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

qsizetype HttpRequestHead::findEnd(QByteArrayView data)
{
    const qsizetype at = data.indexOf(QByteArrayView("\r\n\r\n"));
    return at < 0 ? -1 : at + 4;
}

std::optional<HttpRequestHead> HttpRequestHead::parse(QByteArrayView head)
{
    if (head.size() > maxSize || !head.endsWith(QByteArrayView("\r\n\r\n")))
        return std::nullopt;
    head.chop(4);

    HttpRequestHead result;
    qsizetype lineStart = 0;
    bool first = true;
    while (lineStart <= head.size()) {
        qsizetype lineEnd = head.indexOf(QByteArrayView("\r\n"), lineStart);
        if (lineEnd < 0)
            lineEnd = head.size();
        const QByteArrayView line = head.sliced(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;

        if (first) {
            first = false;
            // method SP request-target SP HTTP-version, single spaces only.
            const qsizetype firstSpace = line.indexOf(' ');
            const qsizetype lastSpace = line.lastIndexOf(' ');
            if (firstSpace <= 0 || lastSpace <= firstSpace + 1)
                return std::nullopt;
            const QByteArrayView method = line.first(firstSpace);
            const QByteArrayView target = line.sliced(firstSpace + 1, lastSpace - firstSpace - 1);
            const QByteArrayView version = line.sliced(lastSpace + 1);
            if (!isToken(method) || target.contains(' ') || !isFieldText(target) || target.contains('\t'))
                return std::nullopt;
            if (version != QByteArrayView("HTTP/1.1") && version != QByteArrayView("HTTP/1.0"))
                return std::nullopt;
            result.m_method = method.toByteArray();
            result.m_target = target.toByteArray();
            result.m_version = version.toByteArray();
            continue;
        }

        // Folded continuation lines are obsolete and ambiguous: refuse them.
        if (line.isEmpty() || isBlank(line.front()))
            return std::nullopt;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return std::nullopt;
        const QByteArrayView name = line.first(colon);
        const QByteArrayView value = trimmed(line.sliced(colon + 1));
        if (!isToken(name) || !isFieldText(value))
            return std::nullopt;
        if (result.m_headers.size() >= maxHeaderCount)
            return std::nullopt;
        result.m_headers.append({ name.toByteArray().toLower(), value.toByteArray() });
    }
    if (first)
        return std::nullopt;
    return result;
}

QByteArray HttpRequestHead::path() const
{
    const qsizetype query = m_target.indexOf('?');
    return query < 0 ? m_target : m_target.first(query);
}

QList<QByteArray> HttpRequestHead::queryValues(QByteArrayView name) const
{
    QList<QByteArray> values;
    const qsizetype query = m_target.indexOf('?');
    if (query < 0)
        return values;
    QByteArrayView rest = QByteArrayView(m_target).sliced(query + 1);
    const qsizetype fragment = rest.indexOf('#');
    if (fragment >= 0)
        rest = rest.first(fragment);
    for (const QByteArray &pair : rest.toByteArray().split('&')) {
        const qsizetype equals = pair.indexOf('=');
        const QByteArrayView key = equals < 0 ? QByteArrayView(pair) : QByteArrayView(pair).first(equals);
        if (decodeQueryComponent(key) != name)
            continue;
        values.append(equals < 0 ? QByteArray() : decodeQueryComponent(QByteArrayView(pair).sliced(equals + 1)));
    }
    return values;
}

QList<QByteArray> HttpRequestHead::headerValues(QByteArrayView name) const
{
    QList<QByteArray> values;
    const QByteArray lower = name.toByteArray().toLower();
    for (const auto &[headerName, value] : m_headers) {
        if (headerName == lower)
            values.append(value);
    }
    return values;
}

bool HttpRequestHead::headerHasToken(QByteArrayView name, QByteArrayView token) const
{
    for (const QByteArray &value : headerValues(name)) {
        for (const QByteArray &item : value.split(',')) {
            if (trimmed(item).compare(token, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

bool HttpRequestHead::isWebSocketUpgrade() const
{
    const QList<QByteArray> keys = headerValues("sec-websocket-key");
    const QList<QByteArray> versions = headerValues("sec-websocket-version");
    return m_method == "GET" && m_version == "HTTP/1.1" && headerHasToken("connection", "upgrade")
        && headerHasToken("upgrade", "websocket") && keys.size() == 1 && !keys.first().isEmpty() && versions.size() == 1
        && versions.first() == "13";
}
