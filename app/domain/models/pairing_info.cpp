// SPDX-License-Identifier: MIT
#include "domain/models/pairing_info.h"

#include "domain/errors/format_error.h"

#include <QHash>
#include <QHostAddress>

#include <algorithm>

namespace {

const QString kScheme = QStringLiteral("kestrova");
const QString kHost = QStringLiteral("connect");
const QString kPageScheme = QStringLiteral("https");
const QString kNotOurs = QStringLiteral("This is not a Kestrova pairing code.");
const QString kIncomplete = QStringLiteral("The pairing code is incomplete.");
constexpr int kMinimumTokenLength = 12;
// The receiver's own tokens are 24 characters; the cap only stops a link from
// pushing an arbitrarily long value into the camera's request header.
constexpr int kMaximumTokenLength = 128;
// The longest DNS name in its text form.
constexpr int kMaximumHostLength = 253;

bool isAsciiLetterOrDigit(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

template <typename Predicate> bool consistsOf(const QString &text, Predicate allowed)
{
    return std::all_of(text.begin(), text.end(), allowed);
}

// The camera sends the token as a request header, so it may hold only the
// base64url alphabet the receiver writes it in: nothing that could end the
// header and start another.
bool isWellFormedToken(const QString &token)
{
    return token.size() >= kMinimumTokenLength && token.size() <= kMaximumTokenLength
        && consistsOf(token, [](QChar c) { return isAsciiLetterOrDigit(c) || c == u'-' || c == u'_'; });
}

// An IPv4 address or DNS name, or an IPv6 literal. A scoped IPv6 address is
// refused: its scope names an interface of the receiver's machine, which
// means nothing on the camera.
bool isWellFormedHost(const QString &host)
{
    if (host.isEmpty() || host.size() > kMaximumHostLength)
        return false;
    if (host.contains(u':')) {
        const bool ipv6Characters = consistsOf(host, [](QChar c) {
            return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u':'
                || c == u'.';
        });
        return ipv6Characters && QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol;
    }
    return consistsOf(host, [](QChar c) { return isAsciiLetterOrDigit(c) || c == u'-' || c == u'.'; });
}

// The quality id is free text that resolves to a profile later, but the record
// carries it on to the screens as written, where a control character has no
// honest use.
bool hasControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

QString decodeQueryComponent(QByteArray encoded)
{
    // "+" means space only in its encoded form; a literal plus arrives as %2B
    // and must survive, so replace before percent-decoding.
    encoded.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(encoded));
}

QHash<QString, QString> readQuery(const QByteArray &query)
{
    QHash<QString, QString> values;
    for (const QByteArray &pair : query.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        const QString key = decodeQueryComponent(equals < 0 ? pair : pair.left(equals));
        const QString value = equals < 0 ? QString() : decodeQueryComponent(pair.mid(equals + 1));
        if (!values.contains(key))
            values.insert(key, value);
    }
    return values;
}

// Decimal only: a sign and digits, nothing around them; anything else counts
// as no port at all.
std::optional<int> parseDecimal(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype start = (text.front() == u'-' || text.front() == u'+') ? 1 : 0;
    if (start == text.size())
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// A port no socket can have is as good as none.
std::optional<int> parsePort(const QString &text)
{
    const std::optional<int> port = parseDecimal(text);
    return port && *port >= 1 && *port <= 65535 ? port : std::nullopt;
}

std::optional<QString> optionalValue(const QHash<QString, QString> &values, const QString &key)
{
    return values.contains(key) ? std::optional(values.value(key)) : std::nullopt;
}

// The camera page's address, as the receiver shows it to a phone's camera
// app: https://host:pageport/#token=…, nothing in the path, no query, no user
// information. Any other web address is somebody else's page, and so is one
// whose fragment carries no token: an anchor is not a pairing.
bool isCameraPageAddress(const QUrl &url)
{
    const QString path = url.path(QUrl::FullyEncoded);
    return url.userInfo().isEmpty() && !url.hasQuery() && (path.isEmpty() || path == QStringLiteral("/"))
        && readQuery(url.fragment(QUrl::FullyEncoded).toUtf8()).contains(QStringLiteral("token"));
}

PairingInfo checked(const QString &host, std::optional<int> port, const QString &token,
    const std::optional<QString> &quality, LinkTransport transport, const QString &text)
{
    // A field that is present but cannot be what the receiver wrote counts as
    // missing: there is no third message for a tampered link.
    if (!isWellFormedHost(host) || !port || !isWellFormedToken(token) || (quality && hasControlCharacter(*quality)))
        throw FormatError(kIncomplete, text);
    return PairingInfo(host, *port, token, transport, quality);
}

PairingInfo fromAppLink(const QUrl &url, const QString &text)
{
    const QHash<QString, QString> query = readQuery(url.query(QUrl::FullyEncoded).toUtf8());
    const LinkTransport transport
        = query.value(QStringLiteral("transport")) == QStringLiteral("usb") ? LinkTransport::usb : LinkTransport::wifi;
    return checked(query.value(QStringLiteral("host")), parsePort(query.value(QStringLiteral("port"))),
        query.value(QStringLiteral("token")), optionalValue(query, QStringLiteral("quality")), transport, text);
}

PairingInfo fromCameraPageAddress(const QUrl &url, const QString &text)
{
    const QHash<QString, QString> fragment = readQuery(url.fragment(QUrl::FullyEncoded).toUtf8());
    // The address's own port is the page's; the app's signalling port rides
    // in the fragment, and an address written without it means the default.
    const std::optional<int> port = fragment.contains(QStringLiteral("port"))
        ? parsePort(fragment.value(QStringLiteral("port")))
        : std::optional(PairingInfo::defaultWifiPort);
    // The page is served over Wi-Fi only: a transport in the fragment means nothing.
    return checked(url.host(), port, fragment.value(QStringLiteral("token")),
        optionalValue(fragment, QStringLiteral("quality")), LinkTransport::wifi, text);
}

} // namespace

PairingInfo::PairingInfo(QString host, int port, QString token, LinkTransport transport, std::optional<QString> quality)
    : m_host(std::move(host)),
      m_port(port),
      m_token(std::move(token)),
      m_transport(transport),
      m_quality(std::move(quality))
{
}

PairingInfo PairingInfo::parse(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    // The URI parser's own message quotes the whole text, token and all, and
    // the message is shown and printed: text that is no URI is simply not ours.
    if (url.isValid()) {
        const QString scheme = url.scheme().toLower();
        if (scheme == kScheme && url.host().toLower() == kHost)
            return fromAppLink(url, trimmed);
        if (scheme == kPageScheme && isCameraPageAddress(url))
            return fromCameraPageAddress(url, trimmed);
    }
    throw FormatError(kNotOurs, trimmed);
}

QByteArray PairingInfo::encodeQueryComponent(const QString &value)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    QByteArray encoded;
    for (const char c : value.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')
            || (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (unreserved) {
            encoded.append(c);
        } else if (byte == ' ') {
            encoded.append('+');
        } else {
            encoded.append('%');
            encoded.append(kHex[byte >> 4]);
            encoded.append(kHex[byte & 0x0F]);
        }
    }
    return encoded;
}

QString PairingInfo::uriText() const
{
    QByteArray query;
    const auto add = [&query](const char *key, const QString &value) {
        if (!query.isEmpty())
            query.append('&');
        query.append(key).append('=').append(encodeQueryComponent(value));
    };
    add("host", m_host);
    add("port", QString::number(m_port));
    add("token", m_token);
    add("transport", linkTransportName(m_transport));
    if (m_quality)
        add("quality", *m_quality);
    return kScheme + QStringLiteral("://") + kHost + u'?' + QString::fromLatin1(query);
}

QString PairingInfo::hostAndPort() const
{
    const QString host = m_host.contains(u':') ? u'[' + m_host + u']' : m_host;
    return host + u':' + QString::number(m_port);
}

QUrl PairingInfo::uri() const
{
    return QUrl(uriText(), QUrl::StrictMode);
}

QUrl PairingInfo::websocketUri() const
{
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(m_host);
    url.setPort(m_port);
    url.setPath(QStringLiteral("/ws"));
    url.setQuery(QString::fromLatin1("token=" + encodeQueryComponent(m_token)), QUrl::StrictMode);
    return url;
}
