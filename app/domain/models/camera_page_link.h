// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The address a phone's browser opens to become a camera without the app:
// https://host:port/#token=…&quality=…&port=… on the network (or the USB
// tunnel's http://localhost address), with the fingerprint of the
// certificate the browser will be shown. The token rides in the fragment,
// which a browser never sends, so no request line or server log can hold it;
// the page reads it and presents it on its signalling socket. The fragment's
// port is the receiver's app signalling port: the page ignores it, and a
// Kestrova camera given this address (PairingInfo::parse) joins there.
class CameraPageLink {
public:
    CameraPageLink(
        QString host, int port, QString token, QString quality, QString sha256Fingerprint, int signalingPort);
    // The page at the phone's end of a USB tunnel to `port`:
    // http://localhost:port/#token=…&quality=…. A phone's browser trusts its
    // own localhost without a certificate, and the page signals on its own
    // port, so there is neither a fingerprint nor a second port to name.
    static CameraPageLink overUsbTunnel(int port, QString token, QString quality);

    bool isOverUsbTunnel() const { return m_overUsbTunnel; }

    const QString &host() const { return m_host; }
    int port() const { return m_port; }
    int signalingPort() const { return m_signalingPort; }
    const QString &sha256Fingerprint() const { return m_sha256Fingerprint; }

    // Holds the token: for QR codes and the clipboard only, never for logs.
    QString uriText() const;

    friend bool operator==(const CameraPageLink &, const CameraPageLink &) = default;

private:
    QString m_host;
    int m_port;
    QString m_token;
    QString m_quality;
    QString m_sha256Fingerprint;
    int m_signalingPort;
    bool m_overUsbTunnel = false;
};
