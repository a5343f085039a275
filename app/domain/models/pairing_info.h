// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/link_transport.h"

#include <QString>
#include <QUrl>

#include <optional>

// Where and how a camera joins a receiver: the parsed form of a pairing link
// kestrova://connect?host=…&port=…&token=…&transport=…[&quality=…].
// Every reader and writer of links goes through this class. The camera
// page's address (CameraPageLink) is a pairing link too, so the one code a
// Wi-Fi receiver shows serves a phone's browser and a Kestrova camera alike.
class PairingInfo {
public:
    // The port a Wi-Fi receiver's app signalling listens on; what a camera
    // page address that names no port means.
    static constexpr int defaultWifiPort = 8090;

    PairingInfo(
        QString host, int port, QString token, LinkTransport transport, std::optional<QString> quality = std::nullopt);

    // Throws FormatError: "This is not a Kestrova pairing code." (also for
    // text that is no URI at all) or "The pairing code is incomplete.". Neither
    // message quotes the text: it holds the token. When a query key repeats,
    // the first occurrence counts, so text appended to a link can never
    // override what the receiver wrote. A link is outside input: a host, port,
    // token or quality holding anything its field cannot (control characters,
    // header syntax, a token outside base64url, a port outside 1 to 65535) is
    // as incomplete as a missing one.
    //
    // Also takes the camera page's address, https://host:pageport/#token=…
    // [&quality=…][&port=…]: the host is the address's, the port the
    // fragment's (the address's own is the page's), the transport Wi-Fi.
    // Only an https address with no path beyond "/", no query, no user
    // information and a token in its fragment is one; any other is not ours.
    static PairingInfo parse(const QString &text);

    const QString &host() const { return m_host; }
    int port() const { return m_port; }
    const QString &token() const { return m_token; }
    LinkTransport transport() const { return m_transport; }
    const std::optional<QString> &quality() const { return m_quality; }

    // "host:port" ("[host]:port" for an IPv6 address): how messages and logs
    // name the receiver of a link, since the link itself holds the token.
    QString hostAndPort() const;

    QUrl uri() const;
    // The link's text form; holds the token, so it is for QR codes and the
    // clipboard, never for logs.
    QString uriText() const;
    // ws://host:port/ws?token=…, where the camera opens its signalling socket.
    QUrl websocketUri() const;

    friend bool operator==(const PairingInfo &, const PairingInfo &) = default;

    // A query component: unreserved ASCII stays, space becomes "+", every
    // other UTF-8 byte becomes upper-case %XX.
    static QByteArray encodeQueryComponent(const QString &value);

private:
    QString m_host;
    int m_port;
    QString m_token;
    LinkTransport m_transport;
    std::optional<QString> m_quality;
};
