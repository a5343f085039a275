// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// A receiver that remembers this desktop camera: where it was, who it is (its
// certificate's fingerprint, which it must show again), and the key this
// camera proves itself with. The key is a secret: it stays in the owner-only
// settings file and is never shown or logged.
struct RememberedReceiver {
    QString fingerprint;
    QString name;
    QString host;
    int port = 0;
    QString cameraId;
    QByteArray keyPem;
    QDateTime lastSeen;
};
