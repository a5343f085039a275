// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// The receiver's own certificate for the camera page: phone browsers give the
// camera only to secure pages, and no public authority can vouch for an
// address on a home network. It is made once per install (ECDSA P-256) and
// kept, so the warning a phone shows, and the fingerprint the user compares,
// stay the same from one session to the next.
class CameraPageCertificate {
public:
    // How long a certificate we make is valid: Safari refuses server
    // certificates valid for longer than 825 days, whoever issued them.
    static constexpr int validDays = 825;
    // A certificate this close to its end is replaced before it fails a phone.
    static constexpr int renewDaysBefore = 30;

    // <data>/Halvern/Kestrova/camera-page
    static QString defaultFolder();

    // The certificate kept in `folder`, or a new one made and kept there when
    // there is none, when it is unreadable, when the key does not match it or
    // when it nears its end. The folder and the key are readable by the user
    // alone. Throws FileSystemError when the folder takes no files.
    static CameraPageCertificate loadOrCreate(const QString &folder);

    const QSslCertificate &certificate() const { return m_certificate; }
    const QSslKey &privateKey() const { return m_key; }
    // SHA-256 of the certificate, upper-case hex pairs joined by ":", as
    // browsers show it in their certificate viewers.
    QString sha256Fingerprint() const;
    // Base64 of the SHA-256 of the public key (SubjectPublicKeyInfo), the form
    // pinned by Chromium's --ignore-certificate-errors-spki-list.
    QByteArray spkiSha256Base64() const;

private:
    CameraPageCertificate(QSslCertificate certificate, QSslKey key, QByteArray spkiDer);

    QSslCertificate m_certificate;
    QSslKey m_key;
    QByteArray m_spkiDer;
};
